#!/usr/bin/env python3
"""Saving and loading .mev files as a person does it: through the program's Save and Load
buttons and the platform's file dialogs, typing the path into the name box, and reading the
message boxes that report the outcome."""

import os
import subprocess
import time

import harness
from harness import E2ETestCase, HarnessError, LIST_ID, LOAD_FAILED, LOADED, SAVED

# Two scripts of plain moves (nothing gets clicked when one is played); their last events end
# at different places, so where the cursor stops tells which script is current.
FIRST_SCRIPT = [(0, 300, 200, 0), (40, 320, 240, 0), (80, 350, 260, 0)]
SECOND_SCRIPT = [(5, 700, 500, 0), (25, 710, 510, 0)]
SCRIPTS = [FIRST_SCRIPT, SECOND_SCRIPT]


def rows_for(count):
    return ["Mouse Set %d" % (i + 1) for i in range(count)]


class FileHolder:
    """Another Windows program holding a file open with write access, so that opening it without
    sharing fails: cmd's pause with its error output appended to the file. The prompt appears once
    the redirection is open; a key on its input ends it and lets the file go."""

    def __init__(self, path, output_dir):
        self.output_path = os.path.join(output_dir, "holder.stdout.txt")
        with open(self.output_path, "wb") as out:
            self.process = subprocess.Popen(["wine", "cmd", "/c", "pause 2>>" + harness.windows_path(path)],
                                            env=harness.session().env, stdin=subprocess.PIPE, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 30
        while b"Press" not in self._output():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.release()
                raise HarnessError("the file holder did not start: %r" % self._output())
            time.sleep(0.05)

    def _output(self):
        with open(self.output_path, "rb") as handle:
            return handle.read()

    def release(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"\r\n")
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)


class FilesEndToEnd(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.folder = self.path("files")
        os.makedirs(self.folder, exist_ok=True)
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        self.program = harness.start_pelagon(output_dir=self.artifacts)
        self.main = self.wait_main()
        # Each probe is a Wine program start, so the controls are looked up once.
        self.controls = harness.children(self.main)

    def wait_main(self, timeout=30):
        """The main dialog, enabled again."""
        return harness.wait_until(harness.main_dialog, timeout, "the main dialog up and enabled", step=0.1)

    def boxes(self):
        return harness.message_boxes(self.main)

    def next_message(self, screenshot=None):
        """Reads the program's next message box and closes it with OK, with a screenshot of it
        when asked."""
        return harness.confirm_message(self.main, timeout=15, screenshot_path=self.artefact(screenshot))

    def assert_no_message(self, wait=1.5):
        time.sleep(wait)
        self.assertEqual(self.boxes(), [], "a message box appeared")

    def messages(self, count, screenshot=None):
        texts = [self.next_message(screenshot=screenshot if i == 0 else None) for i in range(count)]
        self.assert_no_message(0.5)
        return texts

    def choose_file(self, title, path, screenshot=None):
        return harness.choose_file(self.main, title, path, screenshot_path=self.artefact(screenshot), timeout=15)

    def artefact(self, name):
        return self.path(name) if name else None

    def cancel_file_dialog(self, title):
        dialog = harness.wait_window(title, timeout=15)
        harness.click_control(dialog, text="Cancel")
        harness.wait_window_gone(title, timeout=15)

    def click(self, text):
        control = [c for c in self.controls if c["visible"] and c["text"].replace("&", "") == text][0]
        harness.raise_window(self.main)
        harness.click_at(*harness.centre(control["rect"]))

    def list_state(self):
        state = harness.listbox(self.main, LIST_ID)
        return state["rows"], state["cursel"]

    def write_file(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def load(self, path):
        self.click("Load")
        self.choose_file("Open", path)

    def play_selected_ends_at(self, point):
        """Plays the current script; the cursor stops where its last event is."""
        self.click("Selected Script")
        deadline = time.monotonic() + 15
        while harness.cursor() != point:
            if time.monotonic() > deadline:
                messages = [self.next_message()] if self.boxes() else []
                self.fail("the played script did not end at %s (cursor %s, messages %s)"
                          % (point, harness.cursor(), messages))
            time.sleep(0.1)
        self.wait_main(timeout=15)
        self.assert_no_message(0)

    def test_load_save_clear_and_load_back_through_the_dialogs(self):
        known = self.write_file("known.mev", harness.mev_bytes(SCRIPTS))

        self.click("Load")
        name_box = self.choose_file("Open", known, screenshot="open-dialog.png")
        self.assertEqual(name_box["text"], "", "the Open dialog offers no name")
        self.assertEqual(self.messages(1, screenshot="loaded-message.png"), [LOADED])
        self.assertEqual(self.list_state(), (rows_for(2), 0))
        self.play_selected_ends_at(FIRST_SCRIPT[-1][1:3])

        saved = os.path.join(self.folder, "saved copy.mev")
        self.click("Save")
        name_box = self.choose_file("Save", saved, screenshot="save-dialog.png")
        self.assertEqual(name_box["text"], "mouse_events.mev", "the Save dialog offers the default name")
        self.assertEqual(self.messages(1), [SAVED])
        with open(saved, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))
        self.assertEqual(sorted(os.listdir(self.folder)), ["known.mev", "saved copy.mev"])

        self.click("Clear All")
        self.assertEqual(self.list_state(), ([], -1))

        self.load(saved)
        self.assertEqual(self.messages(1), [LOADED])
        self.assertEqual(self.list_state(), (rows_for(2), 0))
        harness.screenshot(self.path("loaded-back.png"))

    def test_saving_onto_an_existing_file_replaces_it_without_a_question(self):
        known = self.write_file("known.mev", harness.mev_bytes(SCRIPTS))
        self.load(known)
        self.assertEqual(self.messages(1), [LOADED])
        target = self.write_file("older.mev", harness.mev_bytes([SECOND_SCRIPT] * 5))

        self.click("Save")
        self.choose_file("Save", target)
        self.assertEqual(self.messages(1), [SAVED])
        with open(target, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))
        self.assertEqual(sorted(os.listdir(self.folder)), ["known.mev", "older.mev"])

    def test_load_of_a_file_held_by_another_program_shows_why_then_the_failure(self):
        known = self.write_file("known.mev", harness.mev_bytes(SCRIPTS))
        self.load(known)
        self.assertEqual(self.messages(1), [LOADED])
        # Another row selected by hand, so refilling the list afterwards shows.
        list_box = [c for c in self.controls if c["id"] == LIST_ID][0]
        harness.raise_window(self.main)
        harness.click_at(list_box["rect"][0] + 20, list_box["rect"][1] + 5)
        harness.key("Down")
        self.assertEqual(self.list_state(), (rows_for(2), 1))

        held = self.write_file("held.mev", harness.mev_bytes([SECOND_SCRIPT]))
        holder = FileHolder(held, self.artifacts)
        self.addCleanup(holder.release)
        self.load(held)
        texts = self.messages(2, screenshot="held-description.png")
        holder.release()
        self.assertEqual(texts, ["Encountered a sharing violation while accessing %s." % harness.windows_path(held),
                                 LOAD_FAILED])
        # The list stays as it was, refilled with its first row current again.
        self.assertEqual(self.list_state(), (rows_for(2), 0))
        self.play_selected_ends_at(FIRST_SCRIPT[-1][1:3])
        with open(held, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes([SECOND_SCRIPT]))

    def test_cancelling_either_dialog_changes_nothing_and_shows_nothing(self):
        known = self.write_file("known.mev", harness.mev_bytes(SCRIPTS))
        self.load(known)
        self.assertEqual(self.messages(1), [LOADED])
        before = sorted(os.listdir(self.folder))
        cwd_before = sorted(os.listdir(os.getcwd()))

        for button, title in (("Save", "Save"), ("Load", "Open")):
            with self.subTest(dialog=title):
                self.click(button)
                self.cancel_file_dialog(title)
                self.assert_no_message()
                self.assertEqual(self.list_state(), (rows_for(2), 0))
                self.assertEqual(sorted(os.listdir(self.folder)), before)
                self.assertEqual(sorted(os.listdir(os.getcwd())), cwd_before)
        self.play_selected_ends_at(FIRST_SCRIPT[-1][1:3])


if __name__ == "__main__":
    harness.main()
