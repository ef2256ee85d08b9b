#!/usr/bin/env python3
"""mevtool and its X11 peers on a virtual display of its own.

    test_xdotool_replay.py MEVTOOL [unittest options]

The xdotool export of a script, replayed by xdotool into an X window: the clicks the window logs
are the script's, at its positions, in its order, at its pauses. The window is xev's (x11-utils),
which logs each ButtonPress and ButtonRelease with the server's time in ms and the pointer's root
position. And a real cnee recording of xdotool's clicks imports, its buttons in order: only that,
since cnee misses early moves and may write a move late with the previous position. Xvfb takes the
first free display, found as the end-to-end sessions find theirs."""

import os
import re
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xev_window  # noqa: E402
from harness import mev_bytes  # noqa: E402
from xev_window import read_text  # noqa: E402

MEVTOOL = None

LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP = 2, 4, 8, 16
# (time ms, x, y, action). The window covers root 0,0 to 400,300, so every click lands in it.
# The pauses between button events differ, so a pause taken from the wrong event shows.
SCRIPT = [
    (5000, 120, 80, 0),
    (5150, 120, 80, LEFT_DOWN),
    (5250, 121, 82, LEFT_UP),
    (5600, 200, 150, 0),
    (5620, 300, 200, 0),
    (5640, 300, 200, RIGHT_DOWN),
    (6040, 300, 200, RIGHT_UP),
    (6090, 50, 250, 0),
    (6340, 50, 250, LEFT_DOWN),
    (6370, 50, 250, LEFT_UP),
    (6900, 390, 10, RIGHT_DOWN),
    (6960, 390, 10, RIGHT_UP),
]
XEV_KIND = {LEFT_DOWN: ("ButtonPress", 1), LEFT_UP: ("ButtonRelease", 1),
            RIGHT_DOWN: ("ButtonPress", 3), RIGHT_UP: ("ButtonRelease", 3)}
# How far a logged pause may be from the recorded one. xev's times are the server's, stamped
# when it handles xdotool's request: a late request lengthens one pause and shortens the next.
TOLERANCE_MS = 40

BUTTON_EVENT = re.compile(r"(ButtonPress|ButtonRelease) event,.*?time (\d+), \(-?\d+,-?\d+\), "
                          r"root:\((-?\d+),(-?\d+)\),\s*state 0x[0-9a-f]+, button (\d+)", re.S)


class XdotoolReplay(unittest.TestCase):
    def setUp(self):
        xev_window.start(self, "mevtool-xdotool-", "400x300+0+0", ["button", "structure"])

    def logged_clicks(self):
        return [(kind, int(stamp), int(x), int(y), int(button))
                for kind, stamp, x, y, button in BUTTON_EVENT.findall(read_text(self.xev_log))]

    def test_replayed_clicks_match_the_script_at_its_pauses(self):
        mev = os.path.join(self.work.name, "script.mev")
        commands = os.path.join(self.work.name, "script.xdotool")
        with open(mev, "wb") as handle:
            handle.write(mev_bytes([[(0, 1, 1, 0)], SCRIPT]))
        exported = subprocess.run([MEVTOOL, "export", mev, "--format", "xdotool", "--script", "2", "-o", commands],
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual(exported.returncode, 0, exported.stderr)

        played = subprocess.run(["xdotool", commands], env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(played.returncode, 0, played.stderr)
        buttons = [event for event in SCRIPT if event[3] in XEV_KIND]
        deadline = time.monotonic() + 10
        while len(self.logged_clicks()) < len(buttons) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.2)  # nothing more may come
        logged = self.logged_clicks()

        expected = [(XEV_KIND[action][0], x, y, XEV_KIND[action][1]) for _, x, y, action in buttons]
        self.assertEqual([(kind, x, y, button) for kind, _, x, y, button in logged], expected)
        recorded_pauses = [b[0] - a[0] for a, b in zip(buttons, buttons[1:])]
        logged_pauses = [b[1] - a[1] for a, b in zip(logged, logged[1:])]
        print("pauses between clicks, recorded %s, logged %s" % (recorded_pauses, logged_pauses), file=sys.stderr)
        for number, (recorded, seen) in enumerate(zip(recorded_pauses, logged_pauses), start=2):
            self.assertLessEqual(abs(seen - recorded), TOLERANCE_MS,
                                 "click %d came %d ms after the one before it, recorded %d ms; all logged %s, "
                                 "recorded %s" % (number, seen, recorded, logged_pauses, recorded_pauses))

    def test_a_cnee_recording_imports_with_its_buttons_in_order(self):
        recording = os.path.join(self.work.name, "clicks.xns")
        imported = os.path.join(self.work.name, "clicks.mev")
        cnee = subprocess.Popen(["cnee", "--record", "--mouse", "--seconds-to-record", "4", "-o", recording,
                                 "-e", os.path.join(self.work.name, "cnee.err")],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            # cnee writes its settings once it records; the events follow them.
            deadline = time.monotonic() + 20
            while not (os.path.exists(recording) and "device-event-range" in read_text(recording)):
                self.assertIsNone(cnee.poll(), "cnee ended before recording")
                self.assertLess(time.monotonic(), deadline, "cnee did not start recording")
                time.sleep(0.05)
            time.sleep(0.5)
            clicks = ["mousemove", "100", "100", "sleep", "0.1", "click", "1", "sleep", "0.1",
                      "mousemove", "200", "120", "sleep", "0.1", "click", "3", "sleep", "0.1", "click", "1"]
            self.assertEqual(subprocess.run(["xdotool"] + clicks, env=self.env, timeout=60).returncode, 0)
            cnee.wait(timeout=30)
        finally:
            if cnee.poll() is None:
                cnee.kill()
                cnee.wait()
        result = subprocess.run([MEVTOOL, "import", recording, "--format", "xns", "-o", imported],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(imported, "rb") as handle:
            data = handle.read()
        self.assertEqual(struct.unpack_from("<I", data, 0)[0], 1)
        count = struct.unpack_from("<I", data, 4)[0]
        events = [struct.unpack_from("<iiii", data, 8 + 16 * i) for i in range(count)]
        self.assertEqual([action for _, _, _, action in events if action != 0],
                         [LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP, LEFT_DOWN, LEFT_UP], events)
        self.assertEqual(events[0][0], 0, "times count from the first event")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    MEVTOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
