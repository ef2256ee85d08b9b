#!/usr/bin/env python3
"""A script typed as text, made into a .mev file by mevtool.exe under Wine, loaded through
Pelagon's Load button and the Open dialog and played with "Selected Script": every event reaches
the test target at the place the text gives, in its order, after the pause the text gives."""

import os
import statistics
import time

import harness
from harness import E2ETestCase, LIST_ID
from test_recording_e2e import start_pelagon, wait_dialog_back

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
        played = [r for r in target.records()[mark:] if r.name in harness.MOUSE_MESSAGES]
        # Hiding the dialog may show the target a move to where the button was, before the play.
        first = PLAYED[0][1:]
        start = next((i for i, r in enumerate(played) if (r.name, *r.screen_position) == first), None)
        self.assertIsNotNone(start, "the first event never reached the target: %r" % played)
        # Wine shows a move to where the cursor already is around most presses and releases;
        # such a repeat carries no event of the script.
        played = [r for i, r in enumerate(played[start:], start)
                  if not (r.name == "WM_MOUSEMOVE" and r.screen_position == played[i - 1].screen_position)]
        self.assertEventsEqual([(r.name, *r.screen_position) for r in played], [step[1:] for step in PLAYED],
                               "messages of the play")
        self.assertEqual([r for r in target.records()[mark:] if r.screen_position == SCRIPTS[1][0][1:3]], [],
                         "the second script was played too")

        rows = []
        for step, earlier, later in zip(PLAYED[1:], played, played[1:]):
            gap_ms = (later.time_us - earlier.time_us) / 1000.0
            rows.append((step[0], step[1], gap_ms, gap_ms - step[0]))
        report = "\n".join("  %4d ms before %-14s took %8.2f ms (%+.2f)" % row for row in rows)
        worst = max(abs(row[3]) for row in rows)
        median = statistics.median(row[3] for row in rows)
        print("pauses of the play:\n%s\nlargest error %.2f ms, median %+.2f ms" % (report, worst, median))
        self.assertLessEqual(worst, PAUSE_ERROR_MS, "a pause was off by more than %d ms:\n%s"
                             % (PAUSE_ERROR_MS, report))
        self.assertLessEqual(abs(median), MEDIAN_PAUSE_ERROR_MS,
                             "the pauses were off by %+.2f ms in the median:\n%s" % (median, report))


if __name__ == "__main__":
    harness.main()
