#!/usr/bin/env python3
"""The main dialog as a person meets it: it shows its controls, Esc and close requests leave it
open, the About box opens and closes, Enter on the list and "Quit" end the program."""

import time

import harness
from harness import E2ETestCase, LIST_ID

WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
IDM_ABOUTBOX = 0x0010

VISIBLE_TEXTS = ["Quit", "Record new Mouse script", "Selected Script", "Random Script", "Save", "Load",
                 "Clear All", "Delete", "(Stop with ESC)", "Play once", "pelagon.example.com"]
HIDDEN_IDS = [1003, 1004, 1013]


class MainDialogEndToEnd(E2ETestCase):
    def start(self, args=()):
        program = harness.start_pelagon(args, output_dir=self.artifacts)
        dialog = harness.wait_window("Pelagon", timeout=30)
        return program, dialog

    def assert_still_open(self, program, dialog):
        time.sleep(0.5)
        self.assertTrue(program.running(), "Pelagon ended")
        self.assertTrue(harness.find_windows(title="Pelagon"), "the dialog is gone")

    def assert_ends(self, program):
        self.assertEqual(program.wait(15), 0, "Pelagon's exit code")
        self.assertEqual(harness.find_windows(title="Pelagon", visible=None), [])

    def test_dialog_shows_its_controls_and_hides_the_repeat_ones(self):
        program, dialog = self.start(args=("--ignored", "arguments"))
        shot = self.path("main-dialog.png")
        harness.screenshot(shot)
        controls = harness.children(dialog)
        shown = {c["text"].replace("&", "") for c in controls if c["visible"]}
        for text in VISIBLE_TEXTS:
            self.assertIn(text, shown)
        for control_id in HIDDEN_IDS:
            control = [c for c in controls if c["id"] == control_id]
            self.assertEqual(len(control), 1)
            self.assertFalse(control[0]["visible"], "control %d is shown" % control_id)
        rows = harness.listbox(dialog, LIST_ID)
        self.assertEqual(rows["count"], 0)
        # The dialog is painted where Windows places it, over the black of the empty screen: its
        # empty list white, its face light, nothing beside it.
        list_box = [c for c in controls if c["id"] == LIST_ID][0]
        left, top, right, bottom = dialog["client"]
        self.assertEqual(harness.pixel(shot, *harness.centre(list_box["rect"])), (255, 255, 255), "the list")
        self.assertGreater(min(harness.pixel(shot, right - 8, bottom - 8)), 200, "the dialog's face")
        self.assertEqual(harness.pixel(shot, dialog["rect"][2] + 8, dialog["rect"][3] + 8), (0, 0, 0), "beside the dialog")

    def test_esc_and_close_requests_leave_the_dialog_open_and_quit_ends_it(self):
        program, dialog = self.start()
        harness.click_control(dialog, control_id=LIST_ID)
        harness.key("Escape")
        self.assert_still_open(program, dialog)
        harness.post(dialog, WM_CLOSE)
        self.assert_still_open(program, dialog)
        harness.click_control(dialog, text="Quit")
        self.assert_ends(program)

    def test_enter_on_the_list_quits(self):
        program, dialog = self.start()
        harness.click_control(dialog, control_id=LIST_ID)
        harness.key("Return")
        self.assert_ends(program)

    def test_about_box_opens_from_the_system_command_and_closes(self):
        program, dialog = self.start()
        harness.post(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0)
        about = harness.wait_window("About Pelagon", timeout=10)
        texts = [c["text"] for c in harness.children(about)]
        self.assertIn("Pelagon, Version 1.0", texts)
        harness.screenshot(self.path("about.png"))
        # The main dialog waits while the About box runs.
        main = harness.find_windows(title="Pelagon")[0]
        self.assertFalse(main["enabled"])
        harness.click_control(about, text="OK")
        harness.wait_window_gone("About Pelagon", timeout=10)
        self.assert_still_open(program, dialog)
        self.assertTrue(harness.find_windows(title="Pelagon")[0]["enabled"])


if __name__ == "__main__":
    harness.main()
