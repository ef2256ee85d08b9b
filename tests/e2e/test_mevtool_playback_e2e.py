#!/usr/bin/env python3
"""A script typed as text, made into a .mev file by mevtool.exe under Wine, loaded through
Pelagon's Load button and the Open dialog and played with "Selected Script": every event reaches
the test target at the place the text gives, in its order, after the pause the text gives. And the
same file played without Pelagon by `mevtool.exe play`: one table of command lines and what each
must do at the target."""

import os
import statistics
import time

import harness
from harness import E2ETestCase, LIST_ID
from test_recording_e2e import screen_state, screenshot_caption, start_pelagon, wait_dialog_back

# Every pause length stands before a move and before a press or release, in no order, so a pause
# applied to its neighbour shows. A move goes to a new point and a press or release stays where
# the cursor is, so each event of the first script brings the target exactly one message.
SCRIPT_TEXT = """\
# Typed by hand: clicks and a right click, each after its own pause.
script 1
0 400 200 move
250 700 250 move
310 700 250 left-down
370 700 250 left-up
390 1000 300 move
1090 1000 300 right-down
1110 1000 300 right-up
1230 900 600 move
1235 500 650 move
1255 500 650 left-down
1255 500 650 left-up
1955 350 450 move
2075 350 450 right-down
2325 350 450 right-up
2330 600 500 move

# Loaded as the second row and never played here.
script 2
0 1100 800 left-down
10 1100 800 left-up
"""

# The same, written out as the target logs it: (pause before it in ms, message, x, y).
PLAYED = [
    (0, "WM_MOUSEMOVE", 400, 200),
    (250, "WM_MOUSEMOVE", 700, 250),
    (60, "WM_LBUTTONDOWN", 700, 250),
    (60, "WM_LBUTTONUP", 700, 250),
    (20, "WM_MOUSEMOVE", 1000, 300),
    (700, "WM_RBUTTONDOWN", 1000, 300),
    (20, "WM_RBUTTONUP", 1000, 300),
    (120, "WM_MOUSEMOVE", 900, 600),
    (5, "WM_MOUSEMOVE", 500, 650),
    (20, "WM_LBUTTONDOWN", 500, 650),
    (0, "WM_LBUTTONUP", 500, 650),
    (700, "WM_MOUSEMOVE", 350, 450),
    (120, "WM_RBUTTONDOWN", 350, 450),
    (250, "WM_RBUTTONUP", 350, 450),
    (5, "WM_MOUSEMOVE", 600, 500),
]
# And as the .mev file holds it: (time, x, y, action).
SCRIPTS = [
    [(0, 400, 200, 0), (250, 700, 250, 0), (310, 700, 250, 2), (370, 700, 250, 4), (390, 1000, 300, 0),
     (1090, 1000, 300, 8), (1110, 1000, 300, 16), (1230, 900, 600, 0), (1235, 500, 650, 0), (1255, 500, 650, 2),
     (1255, 500, 650, 4), (1955, 350, 450, 0), (2075, 350, 450, 8), (2325, 350, 450, 16), (2330, 600, 500, 0)],
    [(0, 1100, 800, 2), (10, 1100, 800, 4)],
]

# How far one pause at the target may be from the text's, and the middle of the signed errors.
# Idle, Wine keeps pauses within a few ms; on a loaded machine of two cores single messages came
# up to 40 ms late, which lengthens one pause and shortens the next by as much and leaves the
# median near zero. A player that drops, doubles or shifts pauses is off by 60 ms or more on some
# pause here, and one that is off on every pause moves the median.
PAUSE_ERROR_MS = 40
MEDIAN_PAUSE_ERROR_MS = 8


def mevtool_exe():
    return os.path.join(harness.build_dir(), "mevtool.exe")


def played_messages(target, mark, first):
    """The mouse messages since mark from the first one equal to `first` on, without the moves to
    where the cursor already is that Wine shows around most presses and releases."""
    played = [r for r in target.records()[mark:] if r.name in harness.MOUSE_MESSAGES]
    start = next((i for i, r in enumerate(played) if (r.name, *r.screen_position) == first), None)
    if start is None:
        return None
    return [r for i, r in enumerate(played[start:], start)
            if i == start or not (r.name == "WM_MOUSEMOVE" and r.screen_position == played[i - 1].screen_position)]


def pause_report(steps, played, speed=1.0):
    """Per pause: (asked ms, message, ms at the target, difference), and its text."""
    rows = []
    for step, earlier, later in zip(steps[1:], played, played[1:]):
        gap_ms = (later.time_us - earlier.time_us) / 1000.0
        rows.append((step[0] / speed, step[1], gap_ms, gap_ms - step[0] / speed))
    return rows, "\n".join("  %6.1f ms before %-14s took %8.2f ms (%+.2f)" % row for row in rows)


class MevtoolPlaybackEndToEnd(E2ETestCase):
    def import_text(self):
        """The .mev file mevtool.exe makes of SCRIPT_TEXT."""
        text_path = self.path("typed script.txt")
        mev_path = self.path("typed script.mev")
        with open(text_path, "w", newline="\n") as handle:
            handle.write(SCRIPT_TEXT)
        code, out, err = harness.session().run_wine(
            mevtool_exe(), ["import", harness.windows_path(text_path), "--format", "text", "-o",
                            harness.windows_path(mev_path)], timeout=60)
        self.assertEqual((code, err), (0, ""), "mevtool.exe import failed: %s" % out)
        with open(mev_path, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS), "mevtool.exe wrote another list")
        return mev_path

    def test_typed_script_plays_its_clicks_at_their_places_and_pauses(self):
        mev_path = self.import_text()
        target = harness.start_target(self.path("target.log"), exe=harness.unmanaged_target_exe(self.path("exe")))
        program, dialog = start_pelagon(self.artifacts)
        harness.load_file(dialog, mev_path)
        rows = harness.listbox(dialog, LIST_ID)
        self.assertEqual((rows["rows"], rows["cursel"]), (["Mouse Set 1", "Mouse Set 2"], 0))

        mark = len(target.records())
        harness.click_control(dialog, text="Selected Script")
        # Nothing polls the display or Wine during the play: on a machine of two cores that delays
        # the target's messages. The log is a file, cheap to read now and then.
        time.sleep(SCRIPTS[0][-1][0] / 1000.0)
        last = PLAYED[-1][1:]
        target.wait_for(lambda r: (r.name, *r.screen_position) == last, timeout=20, what="the last event played")
        wait_dialog_back(program, timeout=20)
        # Hiding the dialog may show the target a move to where the button was, before the play.
        played = played_messages(target, mark, PLAYED[0][1:])
        self.assertIsNotNone(played, "the first event never reached the target: %r" % target.records()[mark:])
        self.assertEventsEqual([(r.name, *r.screen_position) for r in played], [step[1:] for step in PLAYED],
                               "messages of the play")
        self.assertEqual([r for r in target.records()[mark:] if r.screen_position == SCRIPTS[1][0][1:3]], [],
                         "the second script was played too")

        rows, report = pause_report(PLAYED, played)
        worst = max(abs(row[3]) for row in rows)
        median = statistics.median(row[3] for row in rows)
        print("pauses of the play:\n%s\nlargest error %.2f ms, median %+.2f ms" % (report, worst, median))
        self.assertLessEqual(worst, PAUSE_ERROR_MS, "a pause was off by more than %d ms:\n%s"
                             % (PAUSE_ERROR_MS, report))
        self.assertLessEqual(abs(median), MEDIAN_PAUSE_ERROR_MS,
                             "the pauses were off by %+.2f ms in the median:\n%s" % (median, report))


# A press, then its release 5 s later, at a point no other script visits: a stop in between must
# release the button where the cursor is.
DRAG = [(0, 820, 180, 0), (50, 820, 180, 2), (5050, 860, 220, 0), (5100, 860, 220, 4)]
CLICKS = [(0, "WM_MOUSEMOVE", 1100, 800), (0, "WM_LBUTTONDOWN", 1100, 800), (10, "WM_LBUTTONUP", 1100, 800)]

# description, arguments after the file, exit status, standard error (a regular expression; empty:
# nothing at all), the messages the target must get (pause before each, message, x, y; None:
# nothing at all), the speed the pauses are asked at, and whether Esc is pressed once the press came.
PLAY_CASES = [
    ("plays a script at its places, in its order, at its pauses", ["--script", "1"], 0, "", PLAYED, 1.0, False),
    # A pass's first move goes where the last one left the cursor, so it gives the target nothing.
    ("--repeat 3 plays three passes, one right after the other", ["--script", "2", "--repeat", "3"], 0, "",
     CLICKS + CLICKS[1:] * 2, 1.0, False),
    ("--speed 2 halves every pause", ["--script", "1", "--speed", "2"], 0, "", PLAYED, 2.0, False),
    ("Esc in a pause ends it with status 1 and releases the held button", ["--script", "3"], 1, "",
     [(0, "WM_MOUSEMOVE", 820, 180), (50, "WM_LBUTTONDOWN", 820, 180), (None, "WM_LBUTTONUP", 820, 180)], 1.0,
     True),
    ("a missing file is status 2 and injects nothing", "missing", 2,
     r"^mevtool play: .*missing\.mev: cannot open: [^\r\n]*\r?\n$", None, 1.0, False),
]


class MevtoolExePlay(E2ETestCase):
    def test_command_lines_play_at_the_target_or_say_why_not(self):
        target = harness.start_target(self.path("target.log"), exe=harness.unmanaged_target_exe(self.path("exe")))
        mev_path = self.path("play scripts.mev")
        with open(mev_path, "wb") as handle:
            handle.write(harness.mev_bytes(SCRIPTS + [DRAG]))
        for number, (description, arguments, status, message, expected, speed, esc) in enumerate(PLAY_CASES):
            with self.subTest(description):
                path = self.path("missing.mev") if arguments == "missing" else mev_path
                arguments = [] if isinstance(arguments, str) else arguments
                harness.move_to(5, 1015)
                time.sleep(0.3)
                mark = len(target.records())
                program = harness.start_program(mevtool_exe(), ["play", harness.windows_path(path)] + arguments,
                                                name="mevtool-play-%d" % number, output_dir=self.artifacts)
                self.addCleanup(program.kill)
                if esc:
                    press = expected[1][1:]
                    target.wait_for(lambda r: (r.name, *r.screen_position) == press, timeout=20,
                                    what="the replayed press")
                    # The caption Pelagon shows while it plays, with its text painted.
                    captions = screen_state(program)[1]
                    self.assertEqual(len(captions), 1, "no caption while mevtool.exe plays")
                    self.assertGreater(screenshot_caption(self.path("caption.png"), captions[0])[2], 2,
                                       "the caption shows no text")
                    self.assertEqual(harness.buttons_down(), {"left": True, "right": False})
                    harness.key("Escape")
                code = program.wait(timeout=60)
                self.assertEqual((code, program.stdout()), (status, ""), program.stderr())
                if message:
                    self.assertRegex(program.stderr(), message)
                else:
                    self.assertEqual(program.stderr(), "", "nothing is said on success, nor when stopped")
                time.sleep(0.5)
                if expected is None:
                    self.assertEqual([r for r in target.records()[mark:] if r.name in harness.MOUSE_MESSAGES
                                      and r.screen_position != (5, 1015)], [], "something was injected")
                    continue
                played = played_messages(target, mark, expected[0][1:])
                self.assertIsNotNone(played, "the first event never reached the target: %r"
                                     % target.records()[mark:])
                self.assertEventsEqual([(r.name, *r.screen_position) for r in played],
                                       [step[1:] for step in expected], "messages of the play")
                self.assertEqual(harness.buttons_down(), {"left": False, "right": False}, "a button is still held")
                timed = [step for step in expected if step[0] is not None]
                rows, report = pause_report(timed, played[:len(timed)], speed)
                print("%s:\n%s" % (description, report))
                worst = max(abs(row[3]) for row in rows)
                self.assertLessEqual(worst, PAUSE_ERROR_MS, "a pause was off by more than %d ms:\n%s"
                                     % (PAUSE_ERROR_MS, report))
                if len(rows) > 4:
                    self.assertLessEqual(abs(statistics.median(row[3] for row in rows)), MEDIAN_PAUSE_ERROR_MS,
                                         "the pauses were off in the median:\n%s" % report)


if __name__ == "__main__":
    harness.main()
