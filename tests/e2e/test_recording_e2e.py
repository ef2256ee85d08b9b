#!/usr/bin/env python3
"""Recording a real mouse session under Wine: "Record new Mouse script" hides the dialog behind
the "REC" caption, the X input sent meanwhile still reaches the window under the pointer, Esc ends
the recording without reaching that window, and the new script gets its own selected row.

A full-screen TargetWindow lies under the pointer the whole time, since Wine's low-level hooks see
X input only over a Wine window. What was recorded is checked by replaying it in
test_playback_e2e.py.
"""

import time

import harness
from harness import E2ETestCase, HarnessError, LIST_ID, MAIN_TITLE
RECORD_TEXT = "Record new Mouse script"
VK_ESCAPE = 27
BUTTON_MESSAGES = {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_RBUTTONDOWN", "WM_RBUTTONUP"}
SCREEN = (1280, 1024)


def start_pelagon(artifacts, exe=None, name=None):
    """Starts Pelagon (or a copy of it) on top of the windows already shown; returns the program
    and its dialog."""
    if exe is None:
        program = harness.start_pelagon(output_dir=artifacts)
    else:
        program = harness.start_program(exe, name=name, output_dir=artifacts)
    return program, wait_main_dialog(program)


def wait_main_dialog(program, title=MAIN_TITLE, timeout=30.0):
    """The Windows record of the program's main dialog once it shows. Wine's process ids are its
    own, so the dialog is told from other programs' windows through the X window's process."""
    def shown():
        if not program.running():
            raise HarnessError("%s ended (code %s) before its dialog showed"
                               % (program.name, program.process.returncode))
        return title in shown_windows(program).values()
    harness.wait_until(shown, timeout, "the dialog of %s showing" % program.name)
    found = harness.find_windows(title, cls="#32770", enabled=True)
    if len(found) != 1:
        raise HarnessError("expected one dialog titled %r, found %r" % (title, found))
    return found[0]


def window_state(dialog):
    """The dialog's top-level record on the Windows side as it is now, or None when it is gone."""
    for window in harness.windows():
        if window["hwnd"] == dialog["hwnd"]:
            return window
    return None


def assert_dialog_back_in_front(test, dialog):
    """The dialog is shown, enabled and in the foreground again, as the end of an activity leaves it."""
    state = window_state(dialog)
    test.assertTrue(state["visible"] and state["enabled"], "the dialog is not back: %r" % state)
    test.assertEqual(harness.foreground()["hwnd"], dialog["hwnd"], "the dialog is not in the foreground")


def shown_windows(program):
    """Titles of the program's mapped X windows by X window id. Asked of the X server, which
    answers at once, whereas each WinProbe run starts a Wine process: too slow to catch a short
    play."""
    return harness.x_window_names("--onlyvisible", "--pid", program.pid)


def screen_state(program, title=MAIN_TITLE):
    """(whether the dialog shows, ids of the untitled windows that show: the caption)."""
    names = shown_windows(program)
    return title in names.values(), [xid for xid, name in names.items() if name == ""]


def wait_caption(program, timeout=10.0):
    """Waits until the dialog is hidden and one caption shows; returns the caption's X id."""
    def shown():
        dialog, captions = screen_state(program)
        return captions[0] if not dialog and len(captions) == 1 else None
    return harness.wait_until(shown, timeout, "the dialog hiding behind its caption")


def wait_dialog_back(program, timeout=10.0):
    """Waits until the dialog shows again with no caption left."""
    harness.wait_until(lambda: screen_state(program) == (True, []), timeout, "the dialog coming back without a caption")


def start_recording(program, dialog):
    harness.click_control(dialog, text=RECORD_TEXT)
    return wait_caption(program)


def perform(steps):
    """Sends X input: ("move", x, y), ("left", x, y), ("right", x, y), ("key", name) and
    ("pause", ms)."""
    for step in steps:
        kind = step[0]
        if kind == "move":
            harness.move_to(*step[1:])
        elif kind in ("left", "right"):
            harness.click_at(step[1], step[2], 1 if kind == "left" else 3)
        elif kind == "key":
            harness.key(step[1])
        elif kind == "pause":
            time.sleep(step[1] / 1000.0)
        else:
            raise ValueError(kind)


def expected_buttons(steps):
    """The button messages a window under the pointer gets for the clicks of steps."""
    expected = []
    for step in steps:
        if step[0] in ("left", "right"):
            prefix = "WM_LBUTTON" if step[0] == "left" else "WM_RBUTTON"
            expected += [(prefix + "DOWN", step[1], step[2]), (prefix + "UP", step[1], step[2])]
    return expected


def buttons(records):
    return [(r.name, r.x, r.y) for r in records if r.name in BUTTON_MESSAGES]


def escape_presses(records):
    return [r for r in records if r.name in ("WM_KEYDOWN", "WM_SYSKEYDOWN") and r.vk == VK_ESCAPE]


def record_script(target, program, dialog, steps, settle=0.3, on_caption=None):
    """Records steps as a new script, ended with Esc; returns the target's records of that time.
    on_caption, when given, is called with the caption's X id before the input is sent."""
    caption = start_recording(program, dialog)
    if on_caption:
        on_caption(caption)
    mark = len(target.records())
    perform(steps)
    time.sleep(settle)
    harness.key("Escape")
    wait_dialog_back(program)
    time.sleep(0.2)
    return target.records()[mark:]


def region(path, rect):
    """(signature of the pixels, number of distinct colours) of a rectangle [left, top, right,
    bottom] of an image."""
    left, top, right, bottom = rect
    code, out, err = harness.session().run(
        ["/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
         "-format", "%# %k", "info:"], 30, what="convert")
    if code != 0:
        raise HarnessError("reading %s of %s failed: %s" % (rect, path, err.strip()))
    signature, colours = out.split()
    return signature, int(colours)


def caption_rect(xid):
    """[left, top, right, bottom] of a shown X window."""
    code, out, err = harness.session().run(["xdotool", "getwindowgeometry", "--shell", xid], 10)
    if code != 0:
        raise HarnessError("no geometry for X window %s: %s" % (xid, err.strip()))
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    left, top = int(values["X"]), int(values["Y"])
    return [left, top, left + int(values["WIDTH"]), top + int(values["HEIGHT"])]


def screenshot_caption(path, xid, timeout=3.0):
    """Screenshots the screen until the caption shows text (it paints after it is mapped) or the
    time is up; returns the caption's rectangle and the signature and colour count of its pixels."""
    deadline = time.monotonic() + timeout
    while True:
        harness.screenshot(path)
        rect = caption_rect(xid)
        signature, colours = region(path, rect)
        if colours > 2 or time.monotonic() >= deadline:
            return rect, signature, colours
        time.sleep(0.1)


# Each case: moves, clicks and pauses sent while recording. Points lie on the target and away
# from the caption at the bottom of the screen.
RECORDING_CASES = [
    ("left_and_right_clicks_with_pauses",
     [("move", 200, 150), ("pause", 300), ("left", 400, 300), ("pause", 300), ("right", 900, 250),
      ("pause", 300), ("move", 640, 420)]),
    ("clicks_at_the_screen_corners",
     [("left", 0, 0), ("pause", 300), ("right", SCREEN[0] - 1, 0), ("pause", 300), ("left", 0, 700)]),
    ("keys_between_clicks",
     [("left", 500, 200), ("pause", 300), ("key", "a"), ("pause", 300), ("right", 520, 240)]),
]


class RecordingEndToEnd(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.target = harness.start_target(self.path("target.log"))
        self.program, self.dialog = start_pelagon(self.artifacts)

    def record(self, steps):
        return record_script(self.target, self.program, self.dialog, steps)

    def assert_rows(self, rows):
        listing = harness.listbox(self.dialog, LIST_ID)
        self.assertEqual((listing["rows"], listing["cursel"]), (rows, len(rows) - 1))

    def test_recording_passes_clicks_on_swallows_esc_and_adds_a_selected_row(self):
        for number, (case, steps) in enumerate(RECORDING_CASES, start=1):
            with self.subTest(case=case):
                # A key just before Esc shows that the target has the keyboard then.
                records = self.record(steps + [("key", "a")])
                self.assertEventsEqual(buttons(records), expected_buttons(steps), "clicks the target received")
                keys = [r.vk for r in records if r.name == "WM_KEYDOWN"]
                self.assertEqual(keys, [ord("A")] * sum(1 for step in steps + [("key", "a")] if step[0] == "key"),
                                 "keys other than Esc were kept from the target, or Esc reached it")
                self.assert_rows(["Mouse Set %d" % n for n in range(1, number + 1)])
                assert_dialog_back_in_front(self, self.dialog)

    def test_caption_shows_while_recording_and_goes_with_esc(self):
        xid = start_recording(self.program, self.dialog)
        rect, _, colours = screenshot_caption(self.path("recording-caption.png"), xid)
        captions = [w for w in harness.windows()
                    if w["pid"] == self.dialog["pid"] and w["visible"] and w["hwnd"] != self.dialog["hwnd"]]
        self.assertEqual(len(captions), 1, "windows of Pelagon shown while recording: %r" % captions)
        caption = captions[0]
        self.assertTrue(caption["topmost"], "the caption is not above other windows")
        self.assertFalse(window_state(self.dialog)["visible"], "the dialog shows while recording")
        self.assertEqual(rect, caption["rect"], "X and Windows place the caption apart")
        left, top, right, bottom = caption["rect"]
        self.assertTrue(0 <= left < right <= SCREEN[0] and SCREEN[1] // 2 < top < bottom <= SCREEN[1],
                        "the caption is not in the lower half of the screen: %r" % caption["rect"])
        # The flat grey target shows everywhere but where the caption and its text cover it.
        self.assertGreater(colours, 2, "the screenshot shows no caption text")
        self.assertEqual(region(self.path("recording-caption.png"), [left, top - 40, right, top - 10])[1], 1,
                         "the target above the caption is not flat grey")

        harness.move_to(300, 300)
        harness.key("Escape")
        wait_dialog_back(self.program)
        assert_dialog_back_in_front(self, self.dialog)
        self.assert_rows(["Mouse Set 1"])

    def test_esc_at_once_records_an_empty_script_with_its_own_row(self):
        record_point = harness.centre(harness.find_control(self.dialog, text=RECORD_TEXT)["rect"])
        for number in (1, 2):
            with self.subTest(recording=number):
                mark = len(self.target.records())
                start_recording(self.program, self.dialog)
                harness.key("Escape")
                wait_dialog_back(self.program)
                self.assert_rows(["Mouse Set %d" % n for n in range(1, number + 1)])
                self.assertEqual(escape_presses(self.target.records()[mark:]), [])
        # What the two recordings hold, read from the saved list. Nothing of the Record button's
        # own click, which would land on the target once the dialog hid. Under Wine, hiding the
        # dialog over another Wine window feeds a move to where the pointer rests into the
        # low-level hooks (Windows feeds nothing), so such a move is all either may hold.
        saved = self.path("esc-at-once.mev")
        harness.save_file(self.dialog, saved)
        scripts = harness.read_mev(saved)
        self.assertEqual(len(scripts), 2)
        for number, script in enumerate(scripts, start=1):
            others = [event for event in script if (event[3], (event[1], event[2])) != (0, tuple(record_point))]
            self.assertEqual(others, [], "recording %d holds more than the move to %s: %r" % (number, record_point,
                                                                                              script))
        mark = len(self.target.records())
        harness.click_control(self.dialog, text="Selected Script")
        if not scripts[1]:
            # An empty script starts nothing.
            states = [screen_state(self.program) for _ in range(10)]
            self.assertEqual(states, [(True, [])] * len(states), "a play started")
        else:
            wait_dialog_back(self.program)
            time.sleep(0.3)
            selected_point = harness.centre(harness.find_control(self.dialog, text="Selected Script")["rect"])
            moves = {r.screen_position for r in self.target.records()[mark:] if r.name == "WM_MOUSEMOVE"}
            self.assertLessEqual(moves, {tuple(record_point), tuple(selected_point)}, "the play moved elsewhere")
        self.assertEqual(buttons(self.target.records()[mark:]), [], "clicks were played")


if __name__ == "__main__":
    harness.main()
