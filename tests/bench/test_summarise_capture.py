"""The native results page's tables of recording on X11: what bench/summaries/summarise_capture.py
makes of a capture run file, the goals it judges, how it refuses a file that cannot give them, and
that the page holds what the run file it names gives.

    python3 -m unittest -v tests/bench/test_summarise_capture.py
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "bench", "summaries", "summarise_capture.py")


def row(recorder, rate, recorded, placed, within, compared, idle, burst, mean=0.0104, p99=0.5, largest=1.25):
    return {"recorder": recorder, "rate_per_s": rate, "moves_sent": 10, "moves_recorded": recorded,
            "in_order_at_place": placed, "pauses_compared": compared, "run_ms_idle_per_s": idle, "run_ms_burst": burst,
            "pause_error_ms": {"mean_abs": mean, "p99_abs": p99, "max_abs": largest, "within_1ms": within}}


# Chosen for the cases: unpaced listed last although 0 is the lowest rate; at 500 Hz one move
# misplaced and one pause over 1 ms; idle time exactly at the bound (met) and just over it.
RUN = {"started": "2026-01-02T030405Z", "commit": "abc1234", "moves": 10, "idle_seconds": 5.0, "rows": [
    row("mevtool record", 0, 10, 10, 9, 9, 0.1, 1.004),
    row("cnee", 0, 6, 5, 4, 4, 2.5, 7.5),
    row("mevtool record", 500, 10, 9, 7, 8, 0.1001, 2.0),
    row("cnee", 500, 10, 9, 8, 8, 0.0, 20.0)]}

CAPTURE = """Run of 2026-01-02T030405Z (commit abc1234), 10 moves a burst, 5.0 s idle before it:

| Rate | Recorder | Moves sent | Recorded | In order at their place | Pause error, ms (mean / p99 / max) | Pauses within 1 ms | Processor ms a second, idle | Processor ms, burst and 1 s after |
|---|---|---:|---:|---:|---:|---:|---:|---:|
| 500 Hz | mevtool record | 10 | 10 | 9 | 0.010 / 0.500 / 1.250 | 7 of 8 | 0.10 | 2.00 |
| 500 Hz | cnee | 10 | 10 | 9 | 0.010 / 0.500 / 1.250 | 8 of 8 | 0.00 | 20.00 |
| unpaced | mevtool record | 10 | 10 | 10 | 0.010 / 0.500 / 1.250 | 9 of 9 | 0.10 | 1.00 |
| unpaced | cnee | 10 | 6 | 5 | 0.010 / 0.500 / 1.250 | 4 of 4 | 2.50 | 7.50 |
"""

GOALS = """| Goal of mevtool record | 500 Hz | unpaced |
|---|---|---|
| nothing lost or misplaced: moves recorded in order at their place | not met: 9 of 10 (cnee 9 of 10) | met: 10 of 10 (cnee 5 of 10) |
| every pause within 1 ms of the sender's | not met: 7 of 8 (cnee 8 of 8) | met: 9 of 9 (cnee 4 of 4) |
| processor time while idle about zero (at most 0.1 ms a second) | not met: 0.10 ms/s (cnee 0.00 ms/s) | met: 0.10 ms/s (cnee 2.50 ms/s) |
"""

PAGE = "# Page\nbefore\n<!-- summarise_capture: capture -->\nold\n<!-- /summarise_capture -->\nbetween\n" \
       "<!-- summarise_capture: capture-goals -->\n<!-- /summarise_capture -->\nafter\n"


def run_script(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True)


class CaptureTablesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as handle:
            handle.write(text)
        return path

    def test_the_tables_of_a_run_file_are_the_ones_written_out_by_hand(self):
        run = self.write("run.json", json.dumps(RUN))
        page = self.write("page.md", PAGE)
        self.assertEqual(run_script(run, "--check", page).returncode, 1)
        written = run_script(run, "--write", page)
        self.assertEqual((written.returncode, written.stdout, written.stderr), (0, "", ""))
        with open(page) as handle:
            text = handle.read()
        self.assertEqual(text, "# Page\nbefore\n<!-- summarise_capture: capture -->\n" + CAPTURE +
                         "<!-- /summarise_capture -->\nbetween\n<!-- summarise_capture: capture-goals -->\n" + GOALS +
                         "<!-- /summarise_capture -->\nafter\n")
        self.assertEqual(run_script(run, "--check", page).returncode, 0)
        # A recording short of moves, though every move it holds is in place, loses something.
        short = json.loads(json.dumps(RUN))
        short["rows"][0]["moves_recorded"] = 9
        short["rows"][0]["in_order_at_place"] = 9
        printed = run_script(self.write("short.json", json.dumps(short))).stdout
        self.assertIn("| not met: 9 of 10 (cnee 9 of 10) | not met: 9 of 10 (cnee 5 of 10) |", printed)
        # Every sent move in place, but one recorded move more at a point never sent: misplaced.
        foreign = json.loads(json.dumps(RUN))
        foreign["rows"][0]["moves_recorded"] = 11
        printed = run_script(self.write("foreign.json", json.dumps(foreign))).stdout
        self.assertIn("| not met: 9 of 10 (cnee 9 of 10) | not met: 10 of 10 (cnee 5 of 10) |", printed)
        # One figure of the page changed by hand is found.
        self.write("page.md", text.replace("| 7 of 8 |", "| 8 of 8 |"))
        self.assertEqual(run_script(run, "--check", page).returncode, 1)

    def test_a_file_that_cannot_give_the_tables_is_refused_and_the_page_kept(self):
        missing = json.loads(json.dumps(RUN))
        del missing["rows"][1]["pause_error_ms"]["p99_abs"]
        alone = json.loads(json.dumps(RUN))
        del alone["rows"][3]
        twice = json.loads(json.dumps(RUN))
        twice["rows"].append(twice["rows"][0])
        text = json.loads(json.dumps(RUN))
        text["rows"][2]["run_ms_idle_per_s"] = "0.1"
        cases = [("missing.json", json.dumps(missing), "the row of cnee at unpaced has no pause_error_ms.p99_abs"),
                 ("alone.json", json.dumps(alone), "no row of cnee at 500 Hz"),
                 ("twice.json", json.dumps(twice), "mevtool record at unpaced twice"),
                 ("text.json", json.dumps(text), "run_ms_idle_per_s of mevtool record at 500 Hz is '0.1', not a number"),
                 ("wine.json", json.dumps({"date": "x", "fidelity": {}}), "not a capture run file"),
                 ("broken.json", "{", "cannot read")]
        page = self.write("page.md", PAGE)
        for name, content, complaint in cases:
            path = self.write(name, content)
            for mode in ([], ["--write", page], ["--check", page]):
                with self.subTest(file=name, mode=mode):
                    result = run_script(path, *mode)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(path, result.stderr)
                    self.assertIn(complaint, result.stderr)
                    self.assertNotIn("Traceback", result.stderr)
        with open(page) as handle:
            self.assertEqual(handle.read(), PAGE)


class PublishedCapturePageTest(unittest.TestCase):
    def test_the_native_results_page_holds_what_its_capture_run_gives(self):
        with open(os.path.join(ROOT, "bench", "native-results.md")) as handle:
            page = handle.read()
        command = re.search(r"`bench/summaries/summarise_capture\.py (\S+) --write bench/native-results\.md`", page)
        self.assertIsNotNone(command, "the page does not name the command its capture tables come from")
        for name in ("capture", "capture-goals"):
            self.assertIn("<!-- summarise_capture: %s -->\n" % name, page)
        result = run_script(os.path.join(ROOT, command.group(1)), "--check", os.path.join(ROOT, "bench", "native-results.md"))
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
