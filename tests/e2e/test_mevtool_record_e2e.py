#!/usr/bin/env python3
"""`mevtool.exe record` under Wine, with Pelagon's own recorder: the moves and clicks sent with
xdotool while it records are in the file at their places, in their order, after their pauses; they
reach the window under the pointer as usual; Esc, also with Shift, Ctrl or Alt, ends the recording
with status 0 and reaches no window; Ctrl+C ends it with status 1 and keeps what was recorded; the
"REC (Esc to stop)" caption shows while it records and is gone once the recording has ended.

A full-screen TargetWindow lies under the pointer the whole time, since Wine's low-level hooks see
X input only over a Wine window; it has the keyboard, so an Esc that is not swallowed reaches it."""

import fcntl
import os
import signal
import subprocess
import time

import harness
from harness import E2ETestCase, HarnessError
from test_recording_e2e import buttons, escape_presses, expected_buttons, screenshot_caption

# Where the pointer rests before each recording; no step goes there.
REST = (100, 100)
# Points lie on the target, apart from each other and from the caption at the bottom of the
# screen, so every step moves the pointer.
# A middle click and a wheel turn reach the target and leave nothing but the move to their place.
CLICKS = [("move", 200, 150), ("pause", 300), ("left", 400, 300), ("pause", 250), ("right", 900, 250),
          ("pause", 350), ("move", 640, 420), ("pause", 200), ("middle", 300, 600), ("pause", 150),
          ("wheel", 800, 650), ("pause", 200), ("left", 700, 500)]
ONE_CLICK = [("move", 300, 200), ("pause", 200), ("left", 500, 350)]

# Description, steps, how the recording is ended (keys for xdotool, or a signal), exit status,
# standard error (a regular expression; empty: nothing at all).
RECORD_CASES = [
    ("Esc ends it with 0 and the file holds every move and click", CLICKS, "Escape", 0, ""),
    ("Shift+Esc ends it as Esc does", ONE_CLICK, "shift+Escape", 0, ""),
    ("Ctrl+Esc ends it as Esc does", ONE_CLICK, "ctrl+Escape", 0, ""),
    ("Alt+Esc ends it as Esc does", ONE_CLICK, "alt+Escape", 0, ""),
    # Under Wine SIGINT reaches a console program as Ctrl+C does.
    ("Ctrl+C ends it with 1 and keeps what was recorded", ONE_CLICK, signal.SIGINT, 1,
     r"^mevtool record: stopped by a signal; wrote 4 events to standard output\r?\n$"),
]

# How far a recorded pause may be from the one the test measured between sending two steps. The
# hook is called well under a millisecond after the X server delivers; an xdotool start between
# the measurement and the input costs a few ms, and a loaded machine of two cores delays single
# events by up to about 40 ms. A recorder timed by another clock, in other units or from another
# start is off by far more on a 200 ms pause.
PAUSE_ERROR_MS = 40

MOVE, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP = 0, 2, 4, 8, 16
# xdotool's button numbers.
X_BUTTONS = {"left": 1, "middle": 2, "right": 3, "wheel": 4}
# What the target gets for the steps the recorder leaves out.
UNRECORDED_MESSAGES = {"middle": ["WM_MBUTTONDOWN", "WM_MBUTTONUP"], "wheel": ["WM_MOUSEWHEEL"]}
UNRECORDED_NAMES = {name for names in UNRECORDED_MESSAGES.values() for name in names}


def mevtool_exe():
    return os.path.join(harness.build_dir(), "mevtool.exe")


def expected_events(steps):
    """(action, x, y) of what the steps give the hooks, each step's first event marked True."""
    events = []
    for step in steps:
        if step[0] in ("move", "middle", "wheel"):
            events.append((True, (MOVE,) + step[1:]))
        elif step[0] in ("left", "right"):
            down, up = (LEFT_DOWN, LEFT_UP) if step[0] == "left" else (RIGHT_DOWN, RIGHT_UP)
            events += [(True, (MOVE,) + step[1:]), (False, (down,) + step[1:]), (False, (up,) + step[1:])]
    return events


def send(steps):
    """Sends the steps' X input; returns time.monotonic() once each move or click was sent."""
    sent = []
    for step in steps:
        if step[0] == "move":
            harness.move_to(*step[1:])
            sent.append(time.monotonic())
        elif step[0] in X_BUTTONS:
            harness.move_to(*step[1:])
            sent.append(time.monotonic())
            harness.xdotool("click", X_BUTTONS[step[0]])
        elif step[0] == "pause":
            time.sleep(step[1] / 1000.0)
    return sent


def without_echoes(events, rest=REST):
    """The recorded events without the moves to where the pointer already was, which Wine adds
    around windows that show or hide (Windows adds none), and without the moves to the rest point
    before the first step."""
    kept = []
    position = rest
    for event in events:
        if event[3] == MOVE and (event[1], event[2]) == position:
            continue
        kept.append(event)
        position = (event[1], event[2])
    return kept


def full_pipe():
    """A pipe whose buffer is already full, so the program blocks on its first write to it; the
    test reads it later. Returns (read end, write end, bytes already in it)."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ: the smallest buffer, quick to fill
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"\xAA" * 512)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end, filled


def visible_captions(pid):
    """X ids of the untitled windows of the process that show: its caption."""
    return [xid for xid, name in harness.x_window_names("--onlyvisible", "--pid", pid).items() if name == ""]


class MevtoolExeRecord(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.target = harness.start_target(self.path("target.log"))

    def start_record(self, name):
        """Starts `mevtool.exe record -` with standard output a full pipe; returns the process and
        the pipe's read end and its filler's length."""
        read_end, write_end, filled = full_pipe()
        err = open(self.path(name + ".stderr.txt"), "wb")
        process = subprocess.Popen(["wine", mevtool_exe(), "record", "-"], env=harness.session().env,
                                   stdin=subprocess.DEVNULL, stdout=write_end, stderr=err, start_new_session=True)
        os.close(write_end)
        err.close()

        def finish():
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
            os.close(read_end)
        self.addCleanup(finish)
        return process, read_end, filled

    def read_output(self, process, read_end, filled):
        """What the program wrote to the pipe after the filler, once it has ended."""
        data = b""
        while True:
            chunk = os.read(read_end, 65536)
            if not chunk:
                break
            data += chunk
        process.wait(timeout=30)
        self.assertEqual(data[:filled], b"\xAA" * filled, "the pipe's filler was not read back whole")
        return data[filled:]

    def test_records_what_is_sent_and_each_ending_gives_its_status(self):
        for number, (description, steps, ending, status, message) in enumerate(RECORD_CASES):
            with self.subTest(description):
                harness.move_to(*REST)
                time.sleep(0.3)
                mark = len(self.target.records())
                started = time.monotonic()
                process, read_end, filled = self.start_record("record-%d" % number)
                caption = harness.wait_until(lambda: visible_captions(process.pid), 20,
                                             "the caption of mevtool.exe record showing")
                if number == 0:
                    self.assertEqual(len(caption), 1, "more than one caption: %r" % caption)
                    rect, _, colours = screenshot_caption(self.path("record-caption.png"), caption[0])
                    self.assertGreater(colours, 2, "the caption shows no text")
                    self.assertGreater(rect[1], 1024 // 2, "the caption is not in the lower half: %r" % rect)
                    shown = [w for w in harness.windows() if w["visible"] and w["rect"] == rect]
                    self.assertEqual([w["title"] for w in shown], [""], "the caption is not the program's alone")
                    self.assertTrue(shown[0]["topmost"], "the caption is not above other windows")
                sent = send(steps)
                # A key just before the end shows that the target has the keyboard then.
                harness.key("a")
                time.sleep(0.3)
                if isinstance(ending, str):
                    harness.key(ending)
                else:
                    process.send_signal(ending)
                # The program now blocks writing to the full pipe: the recording has ended, and its
                # caption must be gone while the program still runs.
                harness.wait_until(lambda: not visible_captions(process.pid), 10,
                                   "the caption going once the recording ended")
                self.assertIsNone(process.poll(), "mevtool.exe ended before it wrote the recording")
                data = self.read_output(process, read_end, filled)
                with open(self.path("record-%d.stderr.txt" % number), "rb") as handle:
                    err = handle.read().decode("utf-8", "replace")
                self.assertEqual(process.returncode, status, err)
                if message:
                    self.assertRegex(err, message)
                else:
                    self.assertEqual(err, "", "nothing is said when Esc ends it")
                with open(self.path("record-%d.mev" % number), "wb") as handle:
                    handle.write(data)
                scripts = harness.read_mev(self.path("record-%d.mev" % number))
                self.assertEqual(len(scripts), 1, "the recording is not a list of one script")
                recorded = without_echoes(scripts[0])
                expected = expected_events(steps)
                self.assertEventsEqual([(e[3], e[1], e[2]) for e in recorded], [e[1] for e in expected],
                                       "events recorded")

                times = [e[0] for e in recorded]
                self.assertEqual(times, sorted(times), "recorded times go back")
                elapsed_ms = (sent[0] - started) * 1000.0
                self.assertTrue(0 < times[0] <= elapsed_ms, "the first event at %d ms, sent %.0f ms after the "
                                "start" % (times[0], elapsed_ms))
                firsts = [e for e, (first, _) in zip(recorded, expected) if first]
                report = []
                for (earlier, later), (sent_earlier, sent_later) in zip(zip(firsts, firsts[1:]), zip(sent, sent[1:])):
                    recorded_gap = later[0] - earlier[0]
                    sent_gap = (sent_later - sent_earlier) * 1000.0
                    report.append((sent_gap, recorded_gap, recorded_gap - sent_gap))
                text = "\n".join("  sent %7.1f ms apart, recorded %5d ms (%+.1f)" % row for row in report)
                print("%s:\n%s" % (description, text))
                self.assertLessEqual(max(abs(row[2]) for row in report), PAUSE_ERROR_MS,
                                     "a recorded pause is off:\n%s" % text)

                records = self.target.records()[mark:]
                self.assertEventsEqual(buttons(records), expected_buttons(steps), "clicks the target received")
                self.assertEqual([r.name for r in records if r.name in UNRECORDED_NAMES],
                                 [name for step in steps for name in UNRECORDED_MESSAGES.get(step[0], [])],
                                 "the middle click and the wheel did not reach the target")
                self.assertEqual(escape_presses(records), [], "Esc reached the target")
                self.assertEqual([r.vk for r in records if r.name == "WM_KEYDOWN" and r.vk == ord("A")], [ord("A")],
                                 "the target did not have the keyboard")
                self.assertEqual(harness.buttons_down(), {"left": False, "right": False}, "a button is held")


if __name__ == "__main__":
    harness.main()
