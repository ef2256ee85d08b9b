#!/usr/bin/env python3
"""Every way a play of mevtool ends on X11 leaves the desktop as it found it.

    test_mevtool_play_endings.py MEVTOOL X11_PROBE [unittest options]

One table of endings, each during a held press (a drag whose release comes 5 s after its press):
the signals a terminal or a system sends, the X server gone, each of the play's connections
killed, Esc under another client's keyboard grab and beside another client's Ctrl+Esc. Each row
says what must hold: the exit status, the words on standard error, and the button up afterwards,
read from the server itself (XQueryPointer) by X11_PROBE, which also holds the other clients'
grabs and kills a connection as xkill -id does. Each row has a display of its own, started with
-noreset: Xvfb resets when its last client leaves, and a reset would release a button the play
left held. A play left alone ends by itself with status 0, so an ending that was not noticed
fails its row."""

import os
import pty
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import session  # noqa: E402
from harness import mev_bytes  # noqa: E402
from xev_window import stop_process  # noqa: E402

MEVTOOL = None
PROBE = None

MOVE, LEFT_DOWN, LEFT_UP = 0, 2, 4
DRAG = [(0, 300, 300, MOVE), (50, 300, 300, LEFT_DOWN), (5050, 320, 320, MOVE), (5100, 320, 320, LEFT_UP)]
# From the press to the script's next event.
HELD_S = (DRAG[2][0] - DRAG[1][0]) / 1000
CLICK = [(0, 640, 360, MOVE), (40, 640, 360, LEFT_DOWN), (120, 640, 360, LEFT_UP)]
LOST = "^mevtool play: lost the connection to display {display}\n$"

# description; the grab another client holds before the play starts (x11_probe's words, or None);
# what is done once the press is held; the exit status; standard error (a regular expression, {display}
# for the display; empty: nothing at all); whether the button must be up afterwards (None: the server
# is gone, so there is none to ask); and what else must hold: "prompt" (the play ended before the
# script's next event was due, so the end was noticed at once and not at that event), "theirs" (the
# client holding Ctrl+Esc still got it), "swallowed" (no other client saw the Esc), "goes on" (the
# signal was ignored when the play started and the play goes on to its end).
CASES = [
    ("SIGHUP (the terminal closed) stops with 1 and releases the button",
     None, ("signal", signal.SIGHUP), 1, "", True, None),
    ("SIGQUIT (Ctrl+\\) stops with 1 and releases the button",
     None, ("signal", signal.SIGQUIT), 1, "", True, None),
    ("SIGTSTP (Ctrl+Z) stops with 1, releasing the button, rather than suspending the play",
     None, ("signal", signal.SIGTSTP), 1, "", True, None),
    ("SIGTERM stops with 1 and releases the button", None, ("signal", signal.SIGTERM), 1, "", True, None),
    ("SIGUSR1 stops with 1 and releases the button", None, ("signal", signal.SIGUSR1), 1, "", True, None),
    ("SIGALRM stops with 1 and releases the button", None, ("signal", signal.SIGALRM), 1, "", True, None),
    ("SIGHUP ignored when the play started (nohup) stays ignored: the play goes on to its end",
     None, ("ignored signal", signal.SIGHUP), 0, "", True, "goes on"),
    ("the X server gone ends with 2 and says so", None, ("kill server",), 2, LOST, None, "prompt"),
    ("the injecting connection killed ends with 2 at once, the button released through the other one",
     None, ("kill connection", "injecting"), 2, LOST, True, "prompt"),
    ("the Esc connection killed ends with 2 at once, the button released through the other one",
     None, ("kill connection", "Esc"), 2, LOST, True, "prompt"),
    ("the caption's connection killed ends with 2 at once, the button released",
     None, ("kill connection", "caption"), 2, LOST, True, "prompt"),
    ("Esc under another client's keyboard grab stops with 1 and releases the button",
     None, ("grab keyboard, then key", "Escape"), 1, "", True, None),
    ("with Ctrl+Esc held by another client the play starts, and Esc stops it unseen by the others",
     "control", ("key", "Escape"), 1, "", True, "swallowed"),
    ("Ctrl+Esc held by another client stays theirs, and stops the play too",
     "control", ("key", "ctrl+Escape"), 1, "", True, "theirs"),
]


def probe(env, *arguments):
    return subprocess.run([PROBE] + list(arguments), env=env, capture_output=True, text=True, timeout=30)


class Holder:
    """An x11_probe that holds a grab until it is closed, and what it printed."""

    def __init__(self, env, arguments):
        self.process = subprocess.Popen([PROBE] + arguments, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.first = self.process.stdout.readline()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)
        text = self.first + self.process.stdout.read()
        self.process.stdout.close()
        return text


class MevtoolPlayEndings(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="mevtool-endings-")
        self.addCleanup(self.work.cleanup)
        self.log = session.StepLog(os.path.join(self.work.name, "xvfb.log"))
        self.addCleanup(self.log.file.close)
        self.drag = os.path.join(self.work.name, "drag.mev")
        with open(self.drag, "wb") as handle:
            handle.write(mev_bytes([DRAG]))

    def start_display(self):
        display, pid = session.start_xvfb(self.log, ["-noreset"])
        self.addCleanup(session.stop_pid, pid, "Xvfb", display)
        return display, pid, dict(os.environ, DISPLAY=display)

    def button(self, env):
        result = probe(env, "buttons")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()[0]

    def wait_for_press(self, play, env):
        deadline = time.monotonic() + 10
        while self.button(env) != "left down":
            if play.poll() is not None:
                self.fail("the play ended before its press: %s %s" % (play.returncode, play.communicate()))
            self.assertLess(time.monotonic(), deadline, "the play's press never came")
            time.sleep(0.02)
        return time.monotonic()

    def run_case(self, description, held, action, status, message, button_up, also):
        display, xvfb, env = self.start_display()
        holders = []
        if held:
            holders.append(Holder(env, ["hold-escape", held]))
            self.addCleanup(stop_process, holders[-1].process)
            self.assertEqual(holders[0].first, "held\n")
        ignore = action[0] == "ignored signal"
        play = subprocess.Popen([MEVTOOL, "play", self.drag], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=(lambda: signal.signal(action[1], signal.SIG_IGN)) if ignore else None)
        self.addCleanup(stop_process, play)
        pressed = self.wait_for_press(play, env)
        time.sleep(0.3)
        kind = action[0]
        if kind in ("signal", "ignored signal"):
            play.send_signal(action[1])
        elif kind == "kill server":
            os.kill(xvfb, signal.SIGKILL)
        elif kind == "kill connection":
            # Told apart by what each holds: the Esc connection its grabs, the caption's its
            # window, the injecting one neither. The order of the bases says nothing: the server
            # gives each connection the lowest free slot, and the probes come and go meanwhile.
            found = [line.split() for line in probe(env, "connections", str(play.pid)).stdout.splitlines()]
            connections = {"Esc" if int(grabs) > 0 else "caption" if int(windows) > 0 else "injecting": base
                           for base, grabs, windows in found}
            self.assertEqual(sorted(connections), ["Esc", "caption", "injecting"], "the play's connections: %s" % found)
            result = probe(env, "kill", connections[action[1]])
            self.assertEqual(result.returncode, 0, result.stderr)
        elif kind == "grab keyboard, then key":
            holders.append(Holder(env, ["hold-keyboard"]))
            self.addCleanup(stop_process, holders[-1].process)
            self.assertEqual(holders[-1].first, "held\n")
            subprocess.run(["xdotool", "key", action[1]], env=env, check=True, timeout=30)
        elif kind == "key":
            holders.append(Holder(env, ["watch-escape"]))
            self.addCleanup(stop_process, holders[-1].process)
            self.assertEqual(holders[-1].first, "held\n")
            subprocess.run(["xdotool", "key", action[1]], env=env, check=True, timeout=30)
        if also == "goes on":
            time.sleep(0.5)
            self.assertIsNone(play.poll(), "the play ended on the ignored signal")
            self.assertEqual(self.button(env), "left down", "the play let go of its press")
        try:
            # Left alone, the play ends by itself within HELD_S.
            out, err = play.communicate(timeout=HELD_S + 10)
        except subprocess.TimeoutExpired:
            out, err = "", "still running, perhaps suspended"
        ended = time.monotonic()
        heard = [holder.close() for holder in holders]
        # Together, so a failure shows all three.
        button = self.button(env) if button_up else None
        self.assertEqual((play.poll(), out, button), (status, "", "left up" if button_up else None), err)
        if message:
            self.assertRegex(err, message.format(display=display))
        else:
            self.assertEqual(err, "", "nothing is said when stopped")
        if also == "prompt":
            self.assertLess(ended, pressed + HELD_S - 1, "the end was noticed only at the script's next event")
        if also == "theirs":
            self.assertIn("Escape pressed\n", heard[0], "the client holding Ctrl+Esc did not get it")
        if also == "swallowed":
            self.assertEqual(heard[-1], "held\n", "another client saw the Esc")

    def test_endings(self):
        for case in CASES:
            with self.subTest(case[0]):
                self.run_case(*case)

    def test_a_stop_during_the_countdown_leaves_none_of_it_on_the_terminal(self):
        display, _, env = self.start_display()
        click = os.path.join(self.work.name, "click.mev")
        with open(click, "wb") as handle:
            handle.write(mev_bytes([CLICK]))
        # The longest count there is, so the longest line.
        master, terminal = pty.openpty()
        play = subprocess.Popen([MEVTOOL, "play", click, "--delay", "86400"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        self.addCleanup(stop_process, play)
        shown = b""
        deadline = time.monotonic() + 20
        while b"(Esc stops)" not in shown:
            self.assertLess(time.monotonic(), deadline, "no countdown: %r" % shown)
            shown += os.read(master, 4096)
        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True, timeout=30)
        play.wait(timeout=30)
        while True:
            try:
                more = os.read(master, 4096)
            except OSError:  # the terminal's other end has closed
                break
            if not more:
                break
            shown += more
        os.close(master)
        self.assertEqual(play.returncode, 1, shown)
        self.assertIn(b"starting in 86400 s (Esc stops)", shown)
        # What the terminal's line holds at the end: each '\r' goes back to its start, and each
        # character takes the place it comes to.
        line, column = [], 0
        for character in shown.decode():
            if character == "\r":
                column = 0
                continue
            line[column:column + 1] = [character]
            column += 1
        self.assertEqual("".join(line).strip(), "", "left on the terminal: %r" % shown)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    MEVTOOL = os.path.abspath(sys.argv.pop(1))
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
