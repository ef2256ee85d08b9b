#!/usr/bin/env python3
"""mevtool record on a virtual display of its own, driven through XTest from this test.

    test_mevtool_record.py MEVTOOL XTEST_SEND [unittest options]

One table of recordings: what the test sends (moves, presses and releases, their places, order and
pauses), how the recording ends (Esc, Shift+Esc, a signal), and what the file must then hold. A
window of xev's (x11-utils) covers the screen and logs what it receives with the server's time: the
recorded pauses must be the server's own, the Esc that ends a recording must never reach it, and a
click on the caption must. Then the refusals of a target that cannot be kept, a lost display, and a
recording played back with mevtool play into the same window."""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import session  # noqa: E402
import xev_window  # noqa: E402
from harness import mev_bytes, read_mev  # noqa: E402
from xev_window import read_text, stop_process  # noqa: E402

MEVTOOL = None
SENDER = None

MOVE, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP = 0, 2, 4, 8, 16
CAPTION = "REC (Esc to stop)"

# What the sender does: ("move", x, y), ("press", button), ("release", button), ("pause", ms).
# Each move goes somewhere new, and the pauses differ, so a pause taken from the wrong event shows.
PLACES = [("move", 400, 200), ("pause", 120), ("move", 700, 250), ("pause", 35), ("press", 1), ("pause", 60),
          ("release", 1), ("pause", 15), ("move", 1000, 300), ("pause", 200), ("press", 3), ("pause", 20),
          ("release", 3), ("pause", 90), ("move", 0, 1023), ("pause", 45), ("press", 2), ("release", 2),
          ("press", 4), ("release", 4), ("move", 1279, 0), ("pause", 10), ("press", 3), ("press", 1),
          ("pause", 75), ("release", 3), ("release", 1), ("move", 640, 512)]
SHORT = [("move", 300, 300), ("pause", 50), ("press", 1), ("pause", 30), ("release", 1), ("move", 310, 320)]
# 3,000 moves to distinct points at 8 kHz.
BURST = [("burst", 3000, 8000)]
EARLIER = [[(0, 1, 2, MOVE), (15, 1, 2, LEFT_DOWN)], [], [(7, -40, 2000, RIGHT_UP)]]

# description, arguments after the file, what is sent, how it ends, exit status, message on standard
# error (a regular expression; empty: nothing), a client's grab held meanwhile (None, "pointer",
# "keyboard"), the file's list before (None: no file).
CASES = [
    ("moves and left and right presses are kept at their places, in order, with the server's pauses",
     [], PLACES, "Escape", 0, r"", None, None),
    ("Shift+Esc ends it too and reaches no window", [], SHORT, "shift+Escape", 0, r"", None, None),
    ("Esc ends it while another client holds the keyboard", [], SHORT, "Escape", 0, r"", "keyboard", None),
    ("moves and clicks are kept while another client holds the pointer", [], SHORT, "Escape", 0, r"", "pointer",
     None),
    ("Ctrl+C keeps what was recorded", [], SHORT, signal.SIGINT, 1,
     r"^mevtool record: stopped by a signal; wrote 4 events to .*rec\.mev\n$", None, None),
    ("SIGTERM keeps what was recorded", [], SHORT, signal.SIGTERM, 1, r"stopped by a signal; wrote 4 events", None,
     None),
    ("SIGHUP keeps what was recorded", [], SHORT, signal.SIGHUP, 1, r"stopped by a signal; wrote 4 events", None,
     None),
    ("--append keeps the list before it and adds the recording last", ["--append"], SHORT, "Escape", 0, r"", None,
     EARLIER),
    ("a burst at 8 kHz is kept whole", [], BURST, "Escape", 0, r"", None, None),
]

XEV_EVENT = re.compile(r"^(MotionNotify|ButtonPress|ButtonRelease|KeyPress|KeyRelease) event,.*?time (\d+), "
                       r"\(-?\d+,-?\d+\), root:\((-?\d+),(-?\d+)\),\s*state 0x[0-9a-f]+, "
                       r"(?:is_hint \d+|button (\d+)|keycode \d+ \(keysym 0x[0-9a-f]+, (\w+)\))", re.S | re.M)


def expected_recording(steps):
    """(x, y, action) of what the recording must hold: every move, left and right presses and
    releases at the pointer's place; other buttons leave no trace."""
    actions = {("press", 1): LEFT_DOWN, ("release", 1): LEFT_UP, ("press", 3): RIGHT_DOWN,
               ("release", 3): RIGHT_UP}
    events, place = [], None
    for step in steps:
        if step[0] == "move":
            place = step[1:]
            events.append(place + (MOVE,))
        elif step[0] == "burst":
            for i in range(step[1]):
                place = burst_point(i)
                events.append(place + (MOVE,))
        elif (step[0], step[1]) in actions:
            events.append(place + (actions[(step[0], step[1])],))
    return events


def burst_point(i):
    return (10 + i % 1200, 10 + i // 1200 * 300 + i % 7)


def first_difference(got, expected):
    """None when the lists are equal, else where and how they first differ, in words: a diff of
    two bursts would take minutes."""
    if got == expected:
        return None
    for index, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return "%d of %d and %d differ, first at %d: %r, expected %r" % (
                sum(1 for x, y in zip(got, expected) if x != y), len(got), len(expected), index, a, b)
    return "%d items, expected %d" % (len(got), len(expected))


def without_repeated_moves(events):
    """(x, y, action) of the events but the moves to where the pointer already was: playback
    places the cursor on its point before each button event, which gives the window such a move."""
    kept, last = [], None
    for x, y, action, _ in events:
        if action != MOVE or (x, y) != last:
            kept.append((x, y, action))
        last = (x, y)
    return kept


class Sender:
    """Input through XTest from a connection of the test's own (XTestSend.cpp), on `display`."""

    def __init__(self, name):
        self.env = dict(os.environ, DISPLAY=name)

    def send(self, steps):
        """Sends the steps in order; the moments the moves of a burst were sent, in ns."""
        lines = []
        for step in steps:
            lines.append(" ".join(str(part) for part in step))
        result = subprocess.run([SENDER], input="\n".join(lines) + "\n", env=self.env, capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0:
            raise AssertionError("the sender failed: " + result.stderr)
        return [int(line) for line in result.stdout.split()]

    def key(self, name, held=None):
        self.send([("key", name) + ((held,) if held else ())])


class Grabber:
    """Another client holding the pointer or the keyboard with an active grab, until closed."""

    def __init__(self, name, kind):
        self.process = subprocess.Popen([SENDER], env=dict(os.environ, DISPLAY=name), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.process.stdin.write("grab %s\n" % kind)
        self.process.stdin.flush()
        if self.process.stdout.readline() != "grabbed\n":
            raise AssertionError("the other client's grab failed: " + self.process.communicate()[1])

    def close(self):
        self.process.communicate(timeout=30)


class MevtoolRecord(unittest.TestCase):
    def setUp(self):
        xev_window.start(self, "mevtool-record-", "1280x1024+0+0", ["mouse", "keyboard", "structure"])
        self.sender = Sender(self.display)
        self.target = os.path.join(self.work.name, "rec.mev")

    def logged(self):
        return [(kind, int(x), int(y), int(button) if button else key, int(stamp))
                for kind, stamp, x, y, button, key in XEV_EVENT.findall(read_text(self.xev_log))]

    def xev_pointer_events(self, mark):
        """(x, y, action, server time) of what xev's window got since mark, as a recording holds it."""
        actions = {("ButtonPress", 1): LEFT_DOWN, ("ButtonRelease", 1): LEFT_UP, ("ButtonPress", 3): RIGHT_DOWN,
                   ("ButtonRelease", 3): RIGHT_UP}
        events = []
        for kind, x, y, button, stamp in self.logged()[mark:]:
            if kind == "MotionNotify":
                events.append((x, y, MOVE, stamp))
            elif (kind, button) in actions:
                events.append((x, y, actions[(kind, button)], stamp))
        return events

    def wait_for_window(self, mark, count, timeout=20):
        """What the window got since mark, once it has logged `count` events or the time is up."""
        deadline = time.monotonic() + timeout
        while len(self.xev_pointer_events(mark)) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.xev_pointer_events(mark)

    def escape_presses(self, mark):
        return [event for event in self.logged()[mark:] if event[0] == "KeyPress" and event[3] == "Escape"]

    def caption_line(self, env=None):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env or self.env, capture_output=True, text=True,
                              timeout=30).stdout
        lines = [line for line in tree.splitlines() if '"%s"' % CAPTION in line]
        return lines[0] if lines else None, tree

    def start_recording(self, arguments, env=None):
        """Starts mevtool record and returns it once its caption shows, which it shows once the
        server records."""
        recorder = subprocess.Popen([MEVTOOL, "record", self.target] + arguments, env=env or self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True)
        self.addCleanup(stop_process, recorder)
        deadline = time.monotonic() + 20
        while self.caption_line(env)[0] is None:
            if recorder.poll() is not None:
                self.fail("mevtool record ended at once: %s" % (recorder.communicate(),))
            self.assertLess(time.monotonic(), deadline, "the caption did not show")
            time.sleep(0.05)
        return recorder

    def park(self):
        self.sender.send([("move", 5, 1015)])
        time.sleep(0.2)
        return len(self.logged())

    def run_case(self, description, arguments, steps, ending, status, message, grab, earlier):
        if earlier is not None:
            with open(self.target, "wb") as handle:
                handle.write(mev_bytes(earlier))
        elif os.path.exists(self.target):
            os.remove(self.target)
        mark = self.park()
        recorder = self.start_recording(arguments)
        grabber = Grabber(self.display, grab) if grab else None
        try:
            self.sender.send(steps)
            time.sleep(0.1)
            if isinstance(ending, str):
                self.sender.key("Escape", "Shift_L" if ending.startswith("shift") else None)
            else:
                recorder.send_signal(ending)
            out, err = recorder.communicate(timeout=60)
        finally:
            if grabber:
                grabber.close()
        self.assertEqual((recorder.returncode, out), (status, ""), err)
        if message:
            self.assertRegex(err, message)
        else:
            self.assertEqual(err, "")

        scripts = read_mev(self.target)
        if earlier is not None:
            before = mev_bytes(earlier)
            with open(self.target, "rb") as handle:
                data = handle.read()
            self.assertEqual(len(scripts), len(earlier) + 1)
            self.assertEqual(data[4:len(before)], before[4:], "the scripts before it, byte for byte")
        self.assertEqual(len(scripts), len(earlier or []) + 1)
        recorded = scripts[-1]
        expected = expected_recording(steps)
        self.assertEqual(len(recorded), len(expected), "events recorded")
        self.assertIsNone(first_difference([event[1:] for event in recorded], [tuple(event) for event in expected]),
                          "places, actions and order")
        times = [event[0] for event in recorded]
        self.assertEqual(times, sorted(times), "times never decrease")
        self.assertGreater(times[0], 0, "the first event comes after the start")
        if grab is None:
            # The window got what was recorded, and the pauses are the server's own.
            got = self.wait_for_window(mark, len(expected))
            self.assertIsNone(first_difference([event[:3] for event in got], [tuple(event) for event in expected]),
                              "what the window got")
            self.assertIsNone(first_difference([b[0] - a[0] for a, b in zip(recorded, recorded[1:])],
                                               [b[3] - a[3] for a, b in zip(got, got[1:])]),
                              "the pauses, as the server timed them")
        if isinstance(ending, str):
            self.assertEqual(self.escape_presses(mark), [], "a window saw the Esc that ended the recording")

    def test_recordings(self):
        for case in CASES:
            with self.subTest(case[0]):
                self.run_case(*case)

    def test_caption_is_shown_named_above_the_others_and_lets_clicks_through(self):
        recorder = self.start_recording([])
        # A window mapped over it afterwards does not cover it.
        later_log = os.path.join(self.work.name, "later.log")
        with open(later_log, "wb") as log:
            later = subprocess.Popen(["xev", "-geometry", "600x200+340+850", "-event", "structure"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, later)
        deadline = time.monotonic() + 20
        while "MapNotify" not in read_text(later_log):
            self.assertLess(time.monotonic(), deadline, "the later window did not appear")
            time.sleep(0.05)
        time.sleep(0.3)
        line, tree = self.caption_line()
        place = re.search(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
        width, height, x, y = (int(value) for value in place.groups())
        # The Windows caption's layout at 96 DPI: the text's height, centred, 60 pixels above the bottom.
        self.assertEqual((x + width // 2, y + height), (640, 1024 - 60), line)
        self.assertGreater(width, 16)
        # xwininfo lists the root's children from the top of the stack down.
        children = [child for child in tree.splitlines() if re.match(r"^     0x", child)]
        self.assertIn('"%s"' % CAPTION, children[0], tree)
        stop_process(later)
        time.sleep(0.2)
        mark = self.park()
        centre = (x + width // 2, y + height // 2)
        self.sender.send([("move",) + centre, ("press", 1), ("release", 1)])
        time.sleep(0.3)
        self.assertEqual([event[:3] for event in self.xev_pointer_events(mark)],
                         [centre + (MOVE,), centre + (LEFT_DOWN,), centre + (LEFT_UP,)], "the window beneath")
        self.sender.key("Escape")
        recorder.communicate(timeout=30)
        self.assertEqual(recorder.returncode, 0)
        self.assertEqual([event[1:] for event in read_mev(self.target)[0]][-3:],
                         [centre + (MOVE,), centre + (LEFT_DOWN,), centre + (LEFT_UP,)], "the click recorded")
        self.assertIsNone(self.caption_line()[0], "the caption stays after the recording")

    def test_a_target_that_cannot_be_kept_is_refused_at_once(self):
        folder = os.path.join(self.work.name, "folder")
        os.mkdir(folder)
        read_only = os.path.join(self.work.name, "read-only.mev")
        with open(read_only, "wb") as handle:
            handle.write(mev_bytes([]))
        os.chmod(read_only, 0o444)
        text = os.path.join(self.work.name, "notes.txt")
        with open(text, "w") as handle:
            handle.write("not a list of scripts\n")
        for description, target, arguments, message in (
                ("a folder", folder, [], "Is a directory"),
                ("a missing folder", os.path.join(self.work.name, "none", "rec.mev"), [], "No such file"),
                ("a read-only file", read_only, [], "read-only"),
                ("a device", "/dev/null", [], "not a regular file"),
                ("--append to a file that is no .mev list", text, ["--append"], "not a .mev file")):
            with self.subTest(description):
                result = subprocess.run([MEVTOOL, "record", target] + arguments, env=self.env, capture_output=True,
                                        text=True, timeout=20)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertRegex(result.stderr, r"^mevtool record: .*%s.*\n$" % re.escape(message))
        self.assertEqual(sorted(os.listdir(self.work.name)), ["folder", "notes.txt", "read-only.mev", "xev.log",
                                                              "xvfb.log"])

    def test_without_a_display_nothing_is_recorded(self):
        unused = ":%d" % session.unused_display()
        for description, env, message in (
                ("no DISPLAY", {key: value for key, value in self.env.items() if key != "DISPLAY"},
                 "mevtool record: no display: DISPLAY is not set\n"),
                ("a display nobody answers", dict(self.env, DISPLAY=unused),
                 "mevtool record: cannot open display %s\n" % unused)):
            with self.subTest(description):
                result = subprocess.run([MEVTOOL, "record", self.target], env=env, capture_output=True, text=True,
                                        timeout=20)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", message))
                self.assertFalse(os.path.exists(self.target), "the target was written")

    def test_a_lost_display_ends_it_with_2_after_writing(self):
        name, pid = session.start_xvfb(self.xvfb_log, ["-noreset"])
        env = dict(self.env, DISPLAY=name)
        recorder = self.start_recording([], env)
        Sender(name).send(SHORT)
        time.sleep(0.2)
        session.stop_pid(pid, "Xvfb", name)
        out, err = recorder.communicate(timeout=30)
        self.assertEqual((recorder.returncode, out), (2, ""), err)
        self.assertRegex(err, r"^mevtool record: the connection to display %s was lost; writing what was recorded, "
                              r"4 events to .*rec\.mev\n$" % re.escape(name))
        self.assertEqual([event[1:] for event in read_mev(self.target)[0]],
                         [tuple(event) for event in expected_recording(SHORT)])

    def test_a_recording_played_back_gives_the_window_the_same_events(self):
        mark = self.park()
        recorder = self.start_recording([])
        self.sender.send(PLACES)
        time.sleep(0.1)
        self.sender.key("Escape")
        recorder.communicate(timeout=30)
        self.assertEqual(recorder.returncode, 0)
        recorded = self.wait_for_window(mark, len(expected_recording(PLACES)))
        mark = self.park()
        played = subprocess.run([MEVTOOL, "play", self.target], env=self.env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(played.returncode, 0, played.stderr)
        time.sleep(0.3)
        replayed = self.wait_for_window(mark, len(recorded))
        self.assertEqual(without_repeated_moves(replayed), without_repeated_moves(recorded))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    MEVTOOL = os.path.abspath(sys.argv.pop(1))
    SENDER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
