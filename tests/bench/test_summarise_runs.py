"""The script that makes the results page's tables from the benchmark's run files: the ranges over
runs, the runs list, the blocks of the page it fills, and its refusals. The two run files in
tests/bench/run-files are small hand-made ones; every expected cell below is worked out from them
by hand.

    python3 -m unittest -v tests/bench/test_summarise_runs.py
"""

import io
import json
import os
import re
import shutil
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "summaries"))

import summarise_runs  # noqa: E402

FIXTURES = os.path.join(HERE, "run-files")
FIRST = os.path.join(FIXTURES, "2026-01-01T000000Z.json")
SECOND = os.path.join(FIXTURES, "2026-01-02T093000Z.json")
# The second again, a day later, on a machine busy with other work, with a median error of its own.
BUSY = os.path.join(FIXTURES, "2026-01-03T120000Z.json")


def lines_of(table):
    return {line.split(" | ")[0].lstrip("| "): line for line in table.splitlines()[2:]}


class RangesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.made = summarise_runs.tables(summarise_runs.load_runs([SECOND, BUSY, FIRST]), HERE)

    def test_ranges_give_least_most_and_median_over_the_runs(self):
        rows = lines_of(self.made["ranges"])
        for line in (
                "| Timing error, median (ms) | 0.50 – 0.56 (0.53) | 0.29 – 0.31 (0.30) | 0.41 (1 of 2 runs) |",
                "| Timing error, 99th percentile (ms) | 2.00 – 3.00 (2.50) | 2.16 – 5.66 (3.91) | 4.58 (1 of 2 runs) |",
                "| Timing error, maximum (ms) | 7.5 – 23.9 (15.7) | 17.5 – 31.0 (24.3) | 25.1 (1 of 2 runs) |",
                "| Error of the event after the largest (ms) | -7.5 – 0.5 (-3.5) | -30.5 – 0.2 (-15.2) | n/a |",
                "| Timing error of the first pause (ms) | -0.17 – 0.19 (0.01) | 0.01 – 0.53 (0.27) | n/a |",
                "| Median error, 1 ms pauses (ms) | 0.66 – 0.70 (0.68) | 0.18 – 0.20 (0.19) | 0.84 (1 of 2 runs) |",
                "| Median error, 5 ms pauses (ms) | n/a | n/a | n/a |",
                "| Drift at the end (ms) | 384 – 439 (412) | 503 – 646 (574) | -205 (1 of 2 runs) |",
                "| Position errors | 0 in all | 0 in all | 3 (1 of 2 runs) |",
                "| Merged moves | 18 – 22 (20) | 1 – 3 (2) | 253 (1 of 2 runs) |",
                "| Machine busy during the replay (share) | 0.62 – 0.90 (0.76) | 0.50 – 0.70 (0.60) | "
                "0.30 – 0.80 (0.55) |"):
            with self.subTest(line.split(" | ")[0]):
                self.assertEqual(rows[line.split(" | ")[0].lstrip("| ")], line)

    def test_losses_by_rule_per_replayer(self):
        rows = lines_of(self.made["losses"])
        for line in (
                "| Pairs timed | 1310 – 1318 (1314) | 1350 – 1352 (1351) | 1100 (1 of 2 runs) |",
                "| Pairs left out: a move of the pair merged into a later one | 36 – 44 (40) | 2 – 4 (3) | "
                "254 (1 of 2 runs) |",
                "| Pairs left out: a button event of the pair lost | 0 in all | 0 in all | 0 (1 of 2 runs) |",
                "| Repeated moves between a click's move and its press | 110 – 120 (115) | 0 in all | 0 (1 of 2 runs) |",
                "| Repeated moves between a press and its release | 100 – 110 (105) | 0 in all | 0 (1 of 2 runs) |",
                "| Repeated moves elsewhere | 0 – 2 (1) | 0 in all | 0 (1 of 2 runs) |"):
            with self.subTest(line.split(" | ")[0]):
                self.assertEqual(rows[line.split(" | ")[0].lstrip("| ")], line)

    def test_figures_of_pelagon_beside_a_reference(self):
        rows = lines_of(self.made["others"])
        for line in (
                "| Hook call to target message: left out, stamped before the hook | 0 – 6 (3) |  |  |",
                "| Hook call to target message: moves timed | 1062 – 1358 (1210) |  |  |",
                "| Capture: lost | n/a |  |  |"):
            with self.subTest(line.split(" | ")[0]):
                self.assertEqual(rows[line.split(" | ")[0].lstrip("| ")], line)

    def test_runs_are_listed_in_time_order_with_their_order_and_load(self):
        self.assertEqual(self.made["runs"].splitlines()[0].split(" | ")[5], "Machine busy in the replays "
                         "(pelagon / xdotool / cnee)")
        self.assertEqual(self.made["runs"].splitlines()[2:], [
            "| [2026-01-01T000000Z.json](run-files/2026-01-01T000000Z.json) | 2026-01-01 00:00:00 UTC | "
            "pelagon, xdotool, cnee | 0.5 / 0.9 | quiet | 0.62 / 0.50 / 0.30 | 338,86 → 338,86 | 246 | 0123456789ab |",
            "| [2026-01-02T093000Z.json](run-files/2026-01-02T093000Z.json) | 2026-01-02 09:30:00 UTC | "
            "xdotool, cnee, pelagon | 1.2 / 1.1 | quiet | 0.90 / 0.70 / 0.80 | 338,86 → 1059,537 | 260 | "
            "fedcba987654 + 1 changed files |",
            "| [2026-01-03T120000Z.json](run-files/2026-01-03T120000Z.json) | 2026-01-03 12:00:00 UTC | "
            "cnee, pelagon, xdotool | 21.0 / 22.4 | busy: kept out of the ranges | 0.90 / 0.70 / 0.80 | "
            "338,86 → 1059,537 | 260 | fedcba987654 + 1 changed files |"])

    def test_the_columns_are_the_replayers_the_runs_hold(self):
        for block in ("ranges", "losses"):
            header, rule = self.made[block].splitlines()[:2]
            self.assertEqual(header, "| Figure | Pelagon | xdotool | cnee |")
            # One rule cell a column, or the table does not render.
            self.assertEqual(rule, "|---|---|---|---|")

    def test_last_run_table_is_the_latest_quiet_runs(self):
        rows = lines_of(self.made["last-run"])
        self.assertEqual(rows["Replay timing error, median (vs cnee)"],
                         "| Replay timing error, median (vs cnee) | 0.56 | 0.41 | 1.37 | ms |")
        self.assertEqual(rows["Replay pairs timed / left out next to a merged move / next to a lost button, pelagon"],
                         "| Replay pairs timed / left out next to a merged move / next to a lost button, pelagon | "
                         "1310 / 44 / 0 |  |  | count |")


    def test_goals_of_the_last_quiet_run_against_its_xdotool(self):
        self.assertEqual(self.made["goals"].splitlines()[:2], [
            "| Goal | Figure (ms) | xdotool, same run (ms) | Ratio | Met |", "|---|---:|---:|---:|---|"])
        rows = lines_of(self.made["goals"])
        for line in (
                # 0.56 against 1.25 x 0.29 = 0.3625
                "| Pelagon.exe: median at most 1.25 times xdotool's | 0.56 | 0.29 | 1.93 | no |",
                "| Pelagon.exe: 99th percentile at most xdotool's | 2.00 | 2.16 | 0.93 | yes |",
                "| Pelagon.exe: drift at the end at most xdotool's | 439.4 | 646.0 | 0.68 | yes |",
                "| native `mevtool play`: median timing error at most xdotool's | n/a | n/a | n/a | not measured |"):
            with self.subTest(line.split(" | ")[0]):
                self.assertEqual(rows[line.split(" | ")[0].lstrip("| ")], line)

    def test_a_goal_is_judged_on_the_unrounded_figures_and_a_drift_by_its_size(self):
        def run(pelagon, xdotool, drift, xdotool_drift):
            return {"fidelity": {"pelagon": {"error_ms": {"median": pelagon, "p99": pelagon}, "drift_ms": drift},
                                 "xdotool": {"error_ms": {"median": xdotool, "p99": xdotool},
                                             "drift_ms": xdotool_drift}}}
        for pelagon, xdotool, drift, xdotool_drift, verdicts in (
                (0.25, 0.2, 100.0, 100.0, ("yes", "no", "yes")),      # exactly 1.25 times; the same drift
                (0.2501, 0.2, -100.1, 100.0, ("no", "no", "no")),     # just over; early by more
                (0.2, 0.2, -99.9, 100.0, ("yes", "yes", "yes"))):
            with self.subTest(pelagon=pelagon, drift=drift):
                rows = lines_of(summarise_runs.goals_table(run(pelagon, xdotool, drift, xdotool_drift)))
                self.assertEqual(tuple(rows[label].rsplit(" | ", 1)[1].rstrip(" |") for label in (
                    "Pelagon.exe: median at most 1.25 times xdotool's",
                    "Pelagon.exe: 99th percentile at most xdotool's",
                    "Pelagon.exe: drift at the end at most xdotool's")), verdicts)


class QuietRunsTest(unittest.TestCase):
    def test_a_run_is_quiet_when_the_load_average_is_low_at_its_start_and_end(self):
        for start, end, quiet in ((0.2, 1.5, True), (1.5, 0.0, True), (1.6, 0.3, False), (0.3, 1.6, False),
                                  (None, 0.3, False)):
            with self.subTest(start=start, end=end):
                run = {"load_average_at_start": [start, 0, 0] if start is not None else None,
                       "load_average_at_end": [end, 0, 0]}
                self.assertEqual(summarise_runs.is_quiet(run), quiet)

    def test_without_a_quiet_run_the_tables_say_so(self):
        made = summarise_runs.tables(summarise_runs.load_runs([BUSY]))
        self.assertIn("busy: kept out of the ranges", made["runs"])
        for name in ("ranges", "losses", "others", "last-run", "goals"):
            with self.subTest(name):
                self.assertEqual(made[name], summarise_runs.NO_QUIET_RUN)


class CellTest(unittest.TestCase):
    def test_range_cells(self):
        for values, digits, runs, expected in (
                ([1.0, 3.0, 2.0], 1, 3, "1.0 – 3.0 (2.0)"),
                ([1.0, 4.0], 2, 2, "1.00 – 4.00 (2.50)"),
                ([5, 5, 5], 0, 3, "5 in all"),
                ([0.004, 0.001], 2, 2, "0.00 in all"),
                ([7.0], 1, 1, "7.0"),
                ([None, 2.0, None], 1, 3, "2.0 (1 of 3 runs)"),
                ([None, 2.0, 4.0], 0, 3, "2 – 4 (3) (2 of 3 runs)"),
                ([None, None], 1, 2, "n/a"),
                ([-3.0, 1.0, -1.0], 1, 3, "-3.0 – 1.0 (-1.0)")):
            with self.subTest(values=values):
                self.assertEqual(summarise_runs.range_cell(values, digits, runs), expected)

    def test_dig_reads_numbers_only(self):
        run = {"a": {"b": [{"c": 1.5}], "flag": True, "text": "x", "none": None}}
        self.assertEqual(summarise_runs.dig(run, ("a", "b", 0, "c")), 1.5)
        for keys in (("a", "flag"), ("a", "text"), ("a", "none"), ("a", "b", 1, "c"), ("a", "missing"), ("a",)):
            with self.subTest(keys=keys):
                self.assertIsNone(summarise_runs.dig(run, keys))


PAGE = """# Results

Text before.

<!-- summarise_runs: runs -->
stale runs
<!-- /summarise_runs -->

Words between, kept as they are.

<!-- summarise_runs: losses -->
<!-- /summarise_runs -->
Text after.
"""


class PageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="summarise-runs-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.runs = os.path.join(self.folder, "runs")
        os.mkdir(self.runs)
        for path in (FIRST, SECOND):
            shutil.copy(path, self.runs)
        self.page = os.path.join(self.folder, "RESULTS.md")
        with open(self.page, "w") as handle:
            handle.write(PAGE)

    def run_script(self, *arguments):
        errors = io.StringIO()
        with redirect_stderr(errors):
            code = summarise_runs.main(["--runs-dir", self.runs] + list(arguments))
        return code, errors.getvalue()

    def page_text(self):
        with open(self.page) as handle:
            return handle.read()

    def test_write_fills_the_blocks_and_keeps_the_rest(self):
        self.assertEqual(self.run_script("--check", self.page)[0], 1)
        self.assertEqual(self.run_script("--write", self.page), (0, ""))
        text = self.page_text()
        made = summarise_runs.tables(summarise_runs.load_runs(
            [os.path.join(self.runs, os.path.basename(path)) for path in (FIRST, SECOND)]), self.folder)
        self.assertIn("| [2026-01-01T000000Z.json](runs/2026-01-01T000000Z.json) |", made["runs"])
        self.assertEqual(text, PAGE.replace("stale runs\n", made["runs"]).replace(
            "<!-- summarise_runs: losses -->\n", "<!-- summarise_runs: losses -->\n" + made["losses"]))
        self.assertIn("| Pairs timed | 1310 – 1318 (1314) |", text)
        self.assertEqual(self.run_script("--check", self.page), (0, ""))
        # Writing again changes nothing.
        self.assertEqual(self.run_script("--write", self.page)[0], 0)
        self.assertEqual(self.page_text(), text)

    def test_the_runs_of_a_room_are_linked_from_the_page(self):
        # A room of the runs folder, as the history page's runs of a loop that is gone.
        room = os.path.join(self.runs, "ms-tick")
        os.mkdir(room)
        for name in os.listdir(self.runs):
            if name.endswith(".json"):
                os.rename(os.path.join(self.runs, name), os.path.join(room, name))
        self.assertEqual(self.run_script("--runs-dir", room, "--write", self.page), (0, ""))
        text = self.page_text()
        self.assertIn("| [2026-01-01T000000Z.json](runs/ms-tick/2026-01-01T000000Z.json) |", text)
        self.assertIn("| [2026-01-02T093000Z.json](runs/ms-tick/2026-01-02T093000Z.json) |", text)
        self.assertNotIn("](runs/2026-", text)
        self.assertEqual(self.run_script("--runs-dir", room, "--check", self.page), (0, ""))
        # The same page checked against the room's parent, which now holds no run, is refused.
        self.assertEqual(self.run_script("--check", self.page)[0], 2)

    def test_check_fails_on_a_hand_edited_figure(self):
        self.run_script("--write", self.page)
        edited = self.page_text().replace("1310 – 1318 (1314)", "1310 – 1318 (1315)")
        self.assertNotEqual(edited, self.page_text())
        with open(self.page, "w") as handle:
            handle.write(edited)
        code, errors = self.run_script("--check", self.page)
        self.assertEqual(code, 1)
        self.assertIn("differ from what the run files give", errors)

    def test_bad_input_is_refused_and_the_page_is_left_alone(self):
        with open(FIRST) as handle:
            mixed = json.load(handle)
        mixed["settings"]["duration_s"] = 30.0
        cases = (
            ("a file that is not JSON", "2026-01-03T000000Z.json", "{ not json", "not a readable run file"),
            ("JSON that is no run", "2026-01-03T000000Z.json", json.dumps({"date": "x"}),
             "not a run file of the benchmark command"),
            ("a run with other settings", "2026-01-03T000000Z.json", json.dumps(mixed), "different settings"),
        )
        for description, name, text, message in cases:
            with self.subTest(description):
                path = os.path.join(self.runs, name)
                with open(path, "w") as handle:
                    handle.write(text)
                code, errors = self.run_script("--write", self.page)
                os.remove(path)
                self.assertEqual(code, 2)
                self.assertIn(message, errors)
                self.assertIn("2026-01-03T000000Z.json", errors)
                self.assertEqual(self.page_text(), PAGE)

    def test_pages_without_blocks_or_with_unknown_ones_and_no_runs_are_refused(self):
        for description, page, message in (
                ("no block", "# Results\n", "has no <!-- summarise_runs: NAME --> block"),
                ("unknown block", "<!-- summarise_runs: speed -->\n<!-- /summarise_runs -->\n", "a block 'speed'")):
            with self.subTest(description):
                with open(self.page, "w") as handle:
                    handle.write(page)
                code, errors = self.run_script("--write", self.page)
                self.assertEqual(code, 2)
                self.assertIn(message, errors)
                self.assertEqual(self.page_text(), page)
        for name in os.listdir(self.runs):
            os.remove(os.path.join(self.runs, name))
        code, errors = self.run_script("--write", self.page)
        self.assertEqual(code, 2)
        self.assertIn("no run files", errors)


class PublishedPageTest(unittest.TestCase):
    def test_the_results_page_holds_what_the_kept_runs_give(self):
        errors = io.StringIO()
        with redirect_stderr(errors):
            code = summarise_runs.main(["--check", os.path.join(ROOT, "bench", "RESULTS.md")])
        self.assertEqual(code, 0, errors.getvalue())

    def test_the_history_page_holds_what_its_room_of_runs_gives(self):
        with open(os.path.join(ROOT, "bench", "HISTORY.md")) as handle:
            page = handle.read()
        command = re.search(r"`bench/summaries/summarise_runs\.py --runs-dir (\S+) --write bench/HISTORY\.md`", page)
        self.assertIsNotNone(command, "the history page does not name the command its tables come from")
        self.assertIn("<!-- summarise_runs: ranges -->\n", page)
        errors = io.StringIO()
        with redirect_stderr(errors):
            code = summarise_runs.main(["--runs-dir", os.path.join(ROOT, command.group(1)),
                                        "--check", os.path.join(ROOT, "bench", "HISTORY.md")])
        self.assertEqual(code, 0, errors.getvalue())


if __name__ == "__main__":
    unittest.main()
