"""The native results page's tables of mevtool's text forms: what bench/summaries/summarise_forms.py
makes of a run file of the native benchmark, how it refuses a file that cannot give them, and that
the page holds what the run files it names give.

    python3 -m unittest -v tests/bench/test_summarise_forms.py
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "bench", "summaries", "summarise_forms.py")
sys.path.insert(0, os.path.dirname(SCRIPT))

import summarise_forms  # noqa: E402

# A run as text_bench and the benchmark command write it, with figures chosen for the cases:
# a ratio exactly at its goal, one just under it that rounds to 3 places, a ratio the benchmark
# judged unrounded (0.200 here, "no" there), a peak exactly at its goal and one just over it.
RUN = """figure\tvalue
file_bytes\t16000404
forms_scripts\t2
forms_events\t20
forms_rounds\t3
forms_export_goal\t0.25
forms_import_goal\t0.20
forms_memory_goal\t2.0
forms_text_bytes\t1234567
forms_text_export_ms\t10.000
forms_text_export_cpu_ms\t5.000
forms_text_export_plain_ms\t2.500
forms_text_export_speed_ratio\t0.250
forms_text_export_speed_ratio_lowest_round\t0.125
forms_text_export_cpu_speed_ratio\t0.2494
forms_text_export_goal_met\tyes
forms_text_import_ms\t40.000
forms_text_import_cpu_ms\t12.345
forms_text_import_plain_ms\t8.000
forms_text_import_speed_ratio\t0.200
forms_text_import_speed_ratio_lowest_round\t0.1006
forms_text_import_cpu_speed_ratio\t0.201
forms_text_import_goal_met\tno
forms_csv_bytes\t999
forms_csv_export_ms\t3.000
forms_csv_export_cpu_ms\t2.000
forms_csv_export_plain_ms\t1.000
forms_csv_export_speed_ratio\t0.333
forms_csv_export_speed_ratio_lowest_round\t0.300
forms_csv_export_cpu_speed_ratio\t0.5
forms_csv_export_goal_met\tyes
forms_csv_import_ms\t5.000
forms_csv_import_cpu_ms\t87.66
forms_csv_import_plain_ms\t1.000
forms_csv_import_speed_ratio\t0.2104
forms_csv_import_speed_ratio_lowest_round\t0.199
forms_csv_import_cpu_speed_ratio\t0.199
forms_csv_import_goal_met\tyes
forms_json_bytes\t1000000000
forms_json_export_ms\t100.000
forms_json_export_cpu_ms\t50.000
forms_json_export_plain_ms\t20.000
forms_json_export_speed_ratio\t0.200
forms_json_export_speed_ratio_lowest_round\t0.150
forms_json_export_cpu_speed_ratio\t0.300
forms_json_export_goal_met\tno
forms_json_import_ms\t700.000
forms_json_import_cpu_ms\t300.04
forms_json_import_plain_ms\t21.000
forms_json_import_speed_ratio\t0.030
forms_json_import_speed_ratio_lowest_round\t0.020
forms_json_import_cpu_speed_ratio\t0.040
forms_json_import_goal_met\tno
forms_json_sax_parse_in_memory_ms\t500.000
forms_json_sax_parse_in_memory_cpu_ms\t250.96
forms_json_sax_parse_in_memory_plain_ms\t20.000
forms_json_sax_parse_in_memory_speed_ratio\t0.041
forms_json_sax_parse_in_memory_speed_ratio_lowest_round\t0.039
forms_json_sax_parse_in_memory_cpu_speed_ratio\t0.042
forms_json_import_share_of_library_floor_cpu\t0.836
forms_mev_bytes\t404
forms_text_import_command_peak_ratio_to_mev\t1.0304
forms_text_import_command_memory_goal_met\tyes
forms_text_export_command_peak_ratio_to_mev\t2.000
forms_text_export_command_memory_goal_met\tyes
forms_csv_import_command_peak_ratio_to_mev\t2.001
forms_csv_import_command_memory_goal_met\tno
forms_csv_export_command_peak_ratio_to_mev\t1.5
forms_csv_export_command_memory_goal_met\tyes
forms_json_import_command_peak_ratio_to_mev\t0.999
forms_json_import_command_memory_goal_met\tyes
forms_json_export_command_peak_ratio_to_mev\t1.000
forms_json_export_command_memory_goal_met\tyes
forms_speed_goals_met\tno
forms_memory_goals_met\tno
run_started_utc\t2026-01-02 07:05:09
commit_at_start\tabc1234
"""

FORMS_TABLE = """Run of 07:05 (started 2026-01-02 07:05:09 UTC, commit abc1234), 3 rounds:

| Form | Bytes | Export / plain write (wall, CPU) | Import / plain read (wall, CPU) | lowest round (import, wall) | Import peak / `.mev` | Export peak / `.mev` |
|---|---:|---:|---:|---:|---:|---:|
| text | 1,234,567 | 0.250, 0.249 | 0.200, 0.201 | 0.101 | 1.030 | 2.000 |
| CSV | 999 | 0.333, 0.500 | 0.210, 0.199 | 0.199 | 2.001 | 1.500 |
| JSON | 1,000,000,000 | 0.200, 0.300 | 0.030, 0.040 | 0.020 | 0.999 | 1.000 |
| JSON, the library alone (`sax_parse` in memory) | 1,000,000,000 |  | 0.041, 0.042 | 0.039 |  |  |
"""

GOALS_TABLE = """| Goal | text | CSV | JSON |
|---|---|---|---|
| Export at least 0.25 of a plain write's speed, by wall time | met (0.250) | met (0.333) | not met (0.200) |
| Export at least 0.25 of a plain write's speed, by CPU time | not met (0.249) | met (0.500) | met (0.300) |
| Import at least 0.20 of a plain read's speed, by wall time | met (0.200), but not met by the benchmark's unrounded ratio | met (0.210) | not met (0.030) |
| Import at least 0.20 of a plain read's speed, by CPU time | met (0.201) | not met (0.199) | not met (0.040) |
| Peak memory of `mevtool import` at most 2.0 times the `.mev` file | met (1.030) | not met (2.001) | met (0.999) |
| Peak memory of `mevtool export` at most 2.0 times the `.mev` file | met (2.000) | met (1.500) | met (1.000) |
"""

# A run whose goals are those of the import with one reader per form: text and CSV at 0.10 of a
# plain read, JSON at 0.70 of the library's own parse and no longer against a plain read; a share
# at its goal that the benchmark judged unrounded ("no"), and one just under it.
RUN_LIBRARY_GOAL = (RUN.replace("forms_import_goal\t0.20\n", "forms_import_goal\t0.10\nforms_json_library_goal\t0.70\n")
                    .replace("forms_text_import_speed_ratio\t0.200", "forms_text_import_speed_ratio\t0.100")
                    .replace("forms_text_import_cpu_speed_ratio\t0.201", "forms_text_import_cpu_speed_ratio\t0.0994")
                    .replace("forms_csv_import_speed_ratio\t0.2104", "forms_csv_import_speed_ratio\t0.1504")
                    .replace("forms_csv_import_cpu_speed_ratio\t0.199", "forms_csv_import_cpu_speed_ratio\t0.151")
                    .replace("forms_json_import_goal_met\tno\n", "")
                    .replace("forms_json_import_share_of_library_floor_cpu\t0.836\n",
                             "forms_json_import_share_of_library_floor\t0.700\n"
                             "forms_json_import_share_of_library_floor_cpu\t0.6994\n"
                             "forms_json_import_library_goal_met\tno\n"))

GOALS_TABLE_LIBRARY_GOAL = """| Goal | text | CSV | JSON |
|---|---|---|---|
| Export at least 0.25 of a plain write's speed, by wall time | met (0.250) | met (0.333) | not met (0.200) |
| Export at least 0.25 of a plain write's speed, by CPU time | not met (0.249) | met (0.500) | met (0.300) |
| Import at least 0.10 of a plain read's speed, by wall time | met (0.100), but not met by the benchmark's unrounded ratio | met (0.150) |  |
| Import at least 0.10 of a plain read's speed, by CPU time | not met (0.099) | met (0.151) |  |
| Import at least 0.70 of the speed of nlohmann-json's own parse of the same text, by wall time |  |  | met (0.700), but not met by the benchmark's unrounded ratio |
| Import at least 0.70 of the speed of nlohmann-json's own parse of the same text, by CPU time |  |  | not met (0.699) |
| Peak memory of `mevtool import` at most 2.0 times the `.mev` file | met (1.030) | not met (2.001) | met (0.999) |
| Peak memory of `mevtool export` at most 2.0 times the `.mev` file | met (2.000) | met (1.500) | met (1.000) |
"""

# An earlier run on another day, from before the library's floor was measured.
BEFORE = "\n".join(line for line in RUN.splitlines() if "sax_parse" not in line and not line.startswith("run_started"))
BEFORE = (BEFORE.replace("forms_text_import_cpu_ms\t12.345", "forms_text_import_cpu_ms\t177.533")
          .replace("forms_csv_import_speed_ratio\t0.2104", "forms_csv_import_speed_ratio\t0.091")
          + "\nrun_started_utc\t2025-12-31 23:59:59\n")

IMPORTS_TABLE = """| Import | 2025-12-31 23:59: wall, CPU ratio | 2025-12-31 23:59: CPU ms | 2026-01-02 07:05: wall, CPU ratio | 2026-01-02 07:05: CPU ms |
|---|---:|---:|---:|---:|
| text | 0.200, 0.201 | 177.5 | 0.200, 0.201 | 12.3 |
| CSV | 0.091, 0.199 | 87.7 | 0.210, 0.199 | 87.7 |
| JSON | 0.030, 0.040 | 300.0 | 0.030, 0.040 | 300.0 |
| JSON, the library alone |  |  | 0.041, 0.042 | 251.0 |
"""

PAGE = """# Page
prose before
<!-- summarise_forms: forms -->
an old table
<!-- /summarise_forms -->
prose between
<!-- summarise_forms: forms-goals -->
<!-- /summarise_forms -->
<!-- summarise_forms: forms-imports -->
<!-- /summarise_forms -->
prose after
"""


def run_script(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True)


class FormsTablesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.run_path = self.write("native-run.tsv", RUN)
        self.before_path = self.write("native-before.tsv", BEFORE)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as handle:
            handle.write(text)
        return path

    def test_each_table_of_a_run_file_is_the_one_written_out_by_hand(self):
        run = summarise_forms.read_run(self.run_path)
        before = summarise_forms.read_run(self.before_path)
        cases = [("forms", FORMS_TABLE), ("forms-goals", GOALS_TABLE), ("forms-imports", IMPORTS_TABLE)]
        for name, expected in cases:
            with self.subTest(table=name):
                self.assertEqual(summarise_forms.render(run, name, before), expected)

    def test_a_run_with_a_goal_against_the_library_judges_json_by_it_alone(self):
        run = summarise_forms.read_run(self.write("native-library-goal.tsv", RUN_LIBRARY_GOAL))
        self.assertEqual(summarise_forms.render(run, "forms-goals"), GOALS_TABLE_LIBRARY_GOAL)
        self.assertEqual(summarise_forms.render(run, "forms"), FORMS_TABLE.replace("| 0.200, 0.201 |", "| 0.100, 0.099 |")
                         .replace("| 0.210, 0.199 |", "| 0.150, 0.151 |"))

    def test_two_runs_of_one_day_are_named_by_their_time_alone(self):
        same_day = self.write("native-same-day.tsv", BEFORE.replace("2025-12-31 23:59:59", "2026-01-02 06:24:31"))
        table = summarise_forms.render(summarise_forms.read_run(self.run_path), "forms-imports",
                                       summarise_forms.read_run(same_day))
        self.assertTrue(table.startswith("| Import | 06:24: wall, CPU ratio | 06:24: CPU ms | 07:05: wall, CPU ratio | "
                                         "07:05: CPU ms |\n"), table)

    def test_write_fills_the_blocks_and_keeps_the_prose_and_check_tells_whether_a_page_is_up_to_date(self):
        page = self.write("page.md", PAGE)
        self.assertEqual(run_script(self.run_path, "--before", self.before_path, "--check", page).returncode, 1)
        written = run_script(self.run_path, "--before", self.before_path, "--write", page)
        self.assertEqual((written.returncode, written.stdout, written.stderr), (0, "", ""))
        with open(page) as handle:
            text = handle.read()
        self.assertEqual(text, "# Page\nprose before\n<!-- summarise_forms: forms -->\n" + FORMS_TABLE
                         + "<!-- /summarise_forms -->\nprose between\n<!-- summarise_forms: forms-goals -->\n"
                         + GOALS_TABLE + "<!-- /summarise_forms -->\n<!-- summarise_forms: forms-imports -->\n"
                         + IMPORTS_TABLE + "<!-- /summarise_forms -->\nprose after\n")
        self.assertEqual(run_script(self.run_path, "--before", self.before_path, "--check", page).returncode, 0)
        # One figure of the page off by 0.001 is found.
        self.write("page.md", text.replace("| met (0.333) |", "| met (0.334) |"))
        self.assertEqual(run_script(self.run_path, "--before", self.before_path, "--check", page).returncode, 1)


class RefusedRunFileTest(unittest.TestCase):
    def test_a_file_that_cannot_give_the_tables_is_named_with_what_it_lacks_and_the_page_is_kept(self):
        cases = [
            ("missing-figure.tsv", RUN.replace("forms_csv_import_cpu_speed_ratio\t0.199\n", ""),
             "has no figure forms_csv_import_cpu_speed_ratio"),
            ("missing-library.tsv", RUN.replace("forms_json_sax_parse_in_memory_speed_ratio\t0.041\n", ""),
             "has no figure forms_json_sax_parse_in_memory_speed_ratio"),
            ("missing-library-share.tsv",
             RUN_LIBRARY_GOAL.replace("forms_json_import_share_of_library_floor\t0.700\n", ""),
             "has no figure forms_json_import_share_of_library_floor"),
            ("no-start.tsv", RUN.replace("run_started_utc\t2026-01-02 07:05:09\n", ""), "has no figure run_started_utc"),
            ("not-a-number.tsv", RUN.replace("forms_text_bytes\t1234567", "forms_text_bytes\t?"),
             "figure forms_text_bytes is '?', not a number"),
            ("no-tab.tsv", RUN.replace("forms_rounds\t3", "forms_rounds 3"), ":5: expected figure<TAB>value"),
            ("twice.tsv", RUN + "forms_rounds\t5\n", "figure forms_rounds again (first on line 5)"),
            ("long.tsv", "figure\tvalue\nfuzz_mev_fuzzer_runs\t10\n", "has no forms_* figures"),
            ("absent.tsv", None, "cannot read"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page.md")
            with open(page, "w") as handle:
                handle.write(PAGE)
            for name, text, complaint in cases:
                path = os.path.join(folder, name)
                if text is not None:
                    with open(path, "w") as handle:
                        handle.write(text)
                for mode in ([], ["--write", page], ["--check", page]):
                    with self.subTest(file=name, mode=mode):
                        result = run_script(path, *mode)
                        self.assertEqual(result.returncode, 2, result.stderr)
                        self.assertIn(path, result.stderr)
                        self.assertIn(complaint, result.stderr)
                        self.assertNotIn("Traceback", result.stderr)
                        self.assertEqual(result.stdout, "")
            with open(page) as handle:
                self.assertEqual(handle.read(), PAGE)

    def test_a_page_that_cannot_be_made_is_refused_with_its_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            run = os.path.join(folder, "run.tsv")
            with open(run, "w") as handle:
                handle.write(RUN)
            no_blocks = os.path.join(folder, "plain.md")
            with open(no_blocks, "w") as handle:
                handle.write("no blocks here\n")
            with_imports = os.path.join(folder, "page.md")
            with open(with_imports, "w") as handle:
                handle.write(PAGE)
            cases = [((run, "--write", no_blocks), no_blocks + " has no block"),
                     ((run, "--write", os.path.join(folder, "absent.md")), "cannot read " + os.path.join(folder, "absent.md")),
                     ((run, "--write", with_imports), "forms-imports compares two runs: give the earlier one with --before")]
            for args, complaint in cases:
                with self.subTest(args=args[1:]):
                    result = run_script(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(complaint, result.stderr)
                    self.assertNotIn("Traceback", result.stderr)
            with open(with_imports) as handle:
                self.assertEqual(handle.read(), PAGE)


class PublishedFormsPageTest(unittest.TestCase):
    """The native results page's forms tables are what the run files it names give."""

    def test_the_native_results_page_holds_what_its_run_files_give(self):
        with open(os.path.join(ROOT, "bench", "native-results.md")) as handle:
            page = handle.read()
        command = re.search(r"`bench/summaries/summarise_forms\.py (\S+)(?: --before (\S+))?\s+--write\s+bench/native-results\.md`",
                            page)
        self.assertIsNotNone(command, "the page does not name the command its forms tables come from")
        run = summarise_forms.read_run(os.path.join(ROOT, command.group(1)))
        before = summarise_forms.read_run(os.path.join(ROOT, command.group(2))) if command.group(2) else None
        for name in ("forms", "forms-goals"):
            self.assertIn("<!-- summarise_forms: %s -->\n" % name, page)
        self.assertEqual(summarise_forms.rewrite(page, run, before), page)


if __name__ == "__main__":
    unittest.main()
