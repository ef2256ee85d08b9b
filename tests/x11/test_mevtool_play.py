#!/usr/bin/env python3
"""mevtool play on a virtual display of its own, into an X window that logs what it receives.

    test_mevtool_play.py MEVTOOL [unittest options]

One table of command lines and what each must do: the events at their places and in their order,
every pause within the bound the other replay tests use, the passes, the speed, the stops by Esc
and by Ctrl+C with the held button released and Esc kept from the window, the exit status, the
message, and nothing injected where the command is refused. The window is xev's (x11-utils), which
logs every pointer and key event with the server's time in ms and the pointer's root position.
Xvfb takes the first free display, found as the end-to-end sessions find theirs."""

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
from harness import mev_bytes  # noqa: E402
from xev_window import read_text, stop_process  # noqa: E402

MEVTOOL = None

MOVE, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP = 0, 2, 4, 8, 16
# (time ms, x, y, action). Every move goes somewhere new and every button event stays where the
# move before it went, so each event gives the window one event of its own; the pauses differ, so
# a pause taken from the wrong event shows.
PACE = [(0, 400, 200, MOVE), (250, 700, 250, MOVE), (310, 700, 250, LEFT_DOWN), (370, 700, 250, LEFT_UP),
        (390, 1000, 300, MOVE), (1090, 1000, 300, RIGHT_DOWN), (1110, 1000, 300, RIGHT_UP),
        (1230, 900, 600, MOVE), (1235, 500, 650, MOVE), (1255, 500, 650, LEFT_DOWN), (1255, 500, 650, LEFT_UP),
        (1955, 350, 450, MOVE), (2075, 350, 450, RIGHT_DOWN), (2325, 350, 450, RIGHT_UP), (2330, 600, 500, MOVE)]
CLICK = [(0, 640, 360, MOVE), (40, 640, 360, LEFT_DOWN), (120, 640, 360, LEFT_UP)]
# A press, then its release 5 s later: a stop in between must release the button.
DRAG = [(0, 300, 300, MOVE), (50, 300, 300, LEFT_DOWN), (5050, 320, 320, MOVE), (5100, 320, 320, LEFT_UP)]
SCRIPTS = [PACE, CLICK, DRAG]
# A click whose events are all at one time: one pass plays, a loop would flood.
INSTANT = [(0, 900, 700, MOVE), (0, 900, 700, LEFT_DOWN), (0, 900, 700, LEFT_UP)]
PARK = (5, 1015)

# As the other replay tests bound a pause: a late message lengthens one pause and shortens the next.
TOLERANCE_MS = 40

EVENT = re.compile(r"^(MotionNotify|ButtonPress|ButtonRelease|KeyPress|KeyRelease) event,.*?time (\d+), "
                   r"\(-?\d+,-?\d+\), root:\((-?\d+),(-?\d+)\),\s*state 0x[0-9a-f]+, "
                   r"(?:is_hint \d+|button (\d+)|keycode \d+ \(keysym 0x[0-9a-f]+, (\w+)\))", re.S | re.M)


def expected_events(script, passes=1, speed=1.0, max_pause=None):
    """What the window logs for the script's passes: (kind, x, y, button), and the pause before
    each but the first as playback waits it. A move to where the pointer already is gives the
    window nothing, and its pause goes to the next event."""
    kinds = {MOVE: ("MotionNotify", None), LEFT_DOWN: ("ButtonPress", 1), LEFT_UP: ("ButtonRelease", 1),
             RIGHT_DOWN: ("ButtonPress", 3), RIGHT_UP: ("ButtonRelease", 3)}
    events, pauses, waited, last = [], [], 0.0, None
    for _ in range(passes):
        for i, (t, x, y, action) in enumerate(script):
            # Each pass begins right after the last event of the one before.
            pause = (t - script[i - 1][0]) / speed if i > 0 else 0
            waited += min(pause, max_pause) if max_pause is not None else pause
            kind, button = kinds[action]
            if kind == "MotionNotify" and (x, y) == last:
                continue
            if events:
                pauses.append(waited)
            waited, last = 0.0, (x, y)
            events.append((kind, x, y, button))
    return events, pauses


# description, arguments after the file (or the name of the file alone, or both as a pair),
# status, message on standard error (a regular expression; empty: nothing at all),
# what is logged (a script, its passes, its speed, its pause bound; None: nothing at all), what the
# test does during the play ("esc", "shift+Escape", "sigint" once the press came) and the events that
# must follow it.
CASES = [
    ("a script plays at its places, in its order, at its pauses",
     ["--script", "1"], 0, r"", (PACE, 1, 1.0, None), None, []),
    ("a file of one script needs no --script", "one", 0, r"", (CLICK, 1, 1.0, None), None, []),
    ("--repeat 3 plays three passes, one right after the other",
     ["--script", "2", "--repeat", "3"], 0, r"", (CLICK, 3, 1.0, None), None, []),
    ("--speed 2 halves every pause", ["--script", "1", "--speed", "2"], 0, r"", (PACE, 1, 2.0, None), None, []),
    ("--max-pause shortens the longer pauses", ["--script", "1", "--max-pause", "100"], 0, r"",
     (PACE, 1, 1.0, 100), None, []),
    ("Esc in a pause stops with 1 and releases the held button", ["--script", "3"], 1, r"",
     (DRAG[:2], 1, 1.0, None), "Escape", [("ButtonRelease", 300, 300, 1)]),
    ("Esc with Shift held stops it too", ["--script", "3"], 1, r"", (DRAG[:2], 1, 1.0, None), "shift+Escape",
     [("ButtonRelease", 300, 300, 1)]),
    ("Ctrl+C stops with 1 and releases the held button", ["--script", "3"], 1, r"",
     (DRAG[:2], 1, 1.0, None), "sigint", [("ButtonRelease", 300, 300, 1)]),
    ("a missing file is status 2 and injects nothing", "missing", 2,
     r"^mevtool play: .*missing\.mev: cannot open: No such file or directory\n$", None, None, []),
    ("a file of several scripts needs --script or --random", [], 2,
     r"^mevtool play: .*scripts\.mev: the file holds 3 scripts; choose one with --script N \(1 to 3\) or give "
     r"--random\n$", None, None, []),
    ("a script the file does not have is status 2", ["--script", "4"], 2,
     r"^mevtool play: .*scripts\.mev: there is no script 4; the file has 3 scripts\n$", None, None, []),
    ("a bad number is status 2", ["--script", "1", "--repeat", "0"], 2,
     r'^mevtool play: --repeat: "0" is not a whole number from 1 to 4294967295\n$', None, None, []),
    ("one pass of a script that takes no time plays", "instant", 0, r"", (INSTANT, 1, 1.0, None), None, []),
    ("a loop of a script that takes no time is status 2 and injects nothing", ("instant", ["--loop"]), 2,
     r"^mevtool play: .*instant\.mev: script 1 takes no time \(its 3 events are all at one time\), so --loop "
     r"would replay it without a pause; play it once, or give its events pauses\n$", None, None, []),
    ("--random --repeat over a file holding such a script injects nothing", ("mixed", ["--random", "--repeat", "5"]),
     2, r"^mevtool play: .*mixed\.mev: script 2 takes no time \(its 3 events are all at one time\), and --random "
     r"with --repeat 5 may draw it pass after pass without a pause; leave it out \(mevtool pick\) or play once\n$",
     None, None, []),
]


class MevtoolPlay(unittest.TestCase):
    def setUp(self):
        xev_window.start(self, "mevtool-play-", "1280x1024+0+0", ["mouse", "keyboard", "structure"])
        self.files = {"scripts": self.write("scripts.mev", SCRIPTS), "one": self.write("one.mev", [CLICK]),
                      "missing": os.path.join(self.work.name, "missing.mev"),
                      "instant": self.write("instant.mev", [INSTANT]),
                      "mixed": self.write("mixed.mev", [CLICK, INSTANT])}

    def write(self, name, scripts):
        path = os.path.join(self.work.name, name)
        with open(path, "wb") as handle:
            handle.write(mev_bytes(scripts))
        return path

    def logged(self):
        """(kind, x, y, button or key, time) of every pointer and key event xev logged so far."""
        return [(kind, int(x), int(y), int(button) if button else key, int(stamp))
                for kind, stamp, x, y, button, key in EVENT.findall(read_text(self.xev_log))]

    def park(self):
        subprocess.run(["xdotool", "mousemove", str(PARK[0]), str(PARK[1])], env=self.env, check=True, timeout=30)
        time.sleep(0.3)
        return len(self.logged())

    def wait_for(self, mark, count, timeout):
        deadline = time.monotonic() + timeout
        while len(self.played(mark)) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.played(mark)

    def played(self, mark):
        """The pointer events since mark, without a move to where the pointer already was (placing
        the cursor on its own point before a button event gives one) and without keys."""
        events, last = [], None
        for kind, x, y, button, stamp in self.logged()[mark:]:
            if kind.startswith("Key"):
                continue
            if kind == "MotionNotify" and (x, y) == last:
                continue
            last = (x, y)
            events.append((kind, x, y, button if kind != "MotionNotify" else None, stamp))
        return events

    def run_case(self, description, arguments, status, message, logged, action, after):
        if isinstance(arguments, str):
            arguments = (arguments, [])
        elif isinstance(arguments, list):
            arguments = ("scripts", arguments)
        file, arguments = self.files[arguments[0]], arguments[1]
        mark = self.park()
        play = subprocess.Popen([MEVTOOL, "play", file] + arguments, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, play)
        expected, pauses = expected_events(*logged) if logged else ([], [])
        if action:
            self.wait_for(mark, len(expected), 10)
            time.sleep(0.5)
            if action == "sigint":
                play.send_signal(signal.SIGINT)
            else:
                subprocess.run(["xdotool", "key", action], env=self.env, check=True, timeout=30)
        out, err = play.communicate(timeout=60)
        self.assertEqual((play.returncode, out), (status, ""), err)
        if message:
            self.assertRegex(err, message)
        else:
            self.assertEqual(err, "", "nothing is said on success, nor when stopped")
        time.sleep(0.3)
        played = self.wait_for(mark, len(expected) + len(after), 5)
        self.assertEqual([event[:4] for event in played], expected + after, "what the window got")
        seen = [(b[4] - a[4]) for a, b in zip(played, played[1:len(expected)])]
        print("%s: pauses asked %s, logged %s" % (description, [round(p) for p in pauses], seen), file=sys.stderr)
        for number, (asked, got) in enumerate(zip(pauses, seen), start=2):
            self.assertLessEqual(abs(got - asked), TOLERANCE_MS, "event %d came %d ms after the one before it, "
                                 "asked %d ms; all logged %s" % (number, got, asked, seen))
        if action and action != "sigint":
            keys = [event for event in self.logged()[mark:] if event[0] == "KeyPress" and event[3] == "Escape"]
            self.assertEqual(keys, [], "the window saw the Esc press")

    def test_command_lines(self):
        for case in CASES:
            with self.subTest(case[0]):
                self.run_case(*case)

    def test_without_a_display_nothing_is_played(self):
        for description, env, message in (
                ("no DISPLAY", {key: value for key, value in self.env.items() if key != "DISPLAY"},
                 "mevtool play: no display: DISPLAY is not set\n"),
                ("a display nobody answers", dict(self.env, DISPLAY=":%d" % session.unused_display()),
                 None)):
            with self.subTest(description):
                result = subprocess.run([MEVTOOL, "play", self.files["one"]], env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertEqual(result.stderr, message or "mevtool play: cannot open display %s\n" % env["DISPLAY"])

    def test_a_display_without_xtest_is_refused_by_name(self):
        display, pid = session.start_xvfb(self.xvfb_log, ["-extension", "XTEST"])
        self.addCleanup(session.stop_pid, pid, "Xvfb", display)
        result = subprocess.run([MEVTOOL, "play", self.files["one"]], env=dict(self.env, DISPLAY=display),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertEqual(result.stderr, "mevtool play: display %s has no XTest extension to play through\n" % display)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    MEVTOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
