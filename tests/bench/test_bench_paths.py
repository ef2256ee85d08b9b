"""The benchmark's pages and kept run files still lead somewhere after files move: every link on
the pages and the READMEs, every path of the benchmark they name, and every file of the benchmark
a kept run file names, which is either still there or in bench/README.md's table of moved files
(the run files are raw records and are never edited).

Runs anywhere: it only reads files.

    python3 -m unittest -v tests/bench/test_bench_paths.py
"""

import fnmatch
import glob
import json
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BENCH_README = os.path.join("bench", "README.md")
PAGES = ("README.md", BENCH_README, os.path.join("bench", "RESULTS.md"), os.path.join("bench", "HISTORY.md"),
         os.path.join("bench", "native-results.md"))
# Every kept run file, in the rooms too (failed/, parked-after-click/, ...).
RUN_FOLDER = "bench/runs"
MOVES_HEADING = "## Paths in older run files"

LINK = re.compile(r"\]\(([^)\s]+)\)")
# A path of the benchmark named in prose, a table or a command: bench/... or tests/bench/..., not
# the tail of a longer path such as $BUILD_DIR/bench/text_bench.
NAMED = re.compile(r"(?<![\w/.$-])((?:tests/)?bench/[\w./{},*<>-]*)")
TRACEBACK_FILE = re.compile(r'File "([^"]+)"')


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as handle:
        return handle.read()


def expand_braces(path):
    """bench/runs/x-{1,2}.tsv as the pages write a series: one path per choice."""
    match = re.search(r"\{([^{}]*)\}", path)
    if not match:
        return [path]
    return [expanded for choice in match.group(1).split(",")
            for expanded in expand_braces(path[:match.start()] + choice + path[match.end():])]


def named_paths(text):
    """The paths the text names, each as it should be found; placeholders (<UTC date>) are left out."""
    paths = []
    for token in NAMED.findall(text):
        token = token.rstrip(".,;:")
        if "<" in token or ">" in token:
            continue
        paths.extend(expand_braces(token))
    return paths


def found(relative):
    return bool(glob.glob(os.path.join(ROOT, relative))) if "*" in relative else os.path.exists(
        os.path.join(ROOT, relative))


def moves_table(readme_text):
    """bench/README.md's table of moved files: (the patterns a file was named by, its folder now)."""
    section = readme_text.split(MOVES_HEADING, 1)
    if len(section) < 2:
        return None
    moves = []
    for line in section[1].splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[1].startswith("`"):
            continue
        moves.append((re.findall(r"`([^`]+)`", cells[0]), cells[1].strip("`")))
    return moves


def place_now(path, moves):
    """Where a file a run file names is now: where it was, or where the table of moves puts it."""
    if os.path.exists(os.path.join(ROOT, path)):
        return path
    for patterns, folder in moves:
        for pattern in patterns:
            folder_pattern = pattern.endswith("/")
            if (path.startswith(pattern) if folder_pattern else fnmatch.fnmatchcase(path, pattern)):
                # The file keeps its name and what lay below it; only the folder above changes.
                above = os.path.dirname(pattern.rstrip("/")) + "/"
                moved = os.path.join(folder, path[len(above):])
                return moved if os.path.exists(os.path.join(ROOT, moved)) else None
    return None


def benchmark_path(path):
    """The repository path of a file of the benchmark a run file names; None for any other file.
    A traceback names it inside the tree the run was made from (/tmp/some-tree/bench/...)."""
    match = re.search(r"(?:^|/)((?:tests/)?bench/.+)$", path)
    return match.group(1) if match else None


def run_file_paths():
    """(run file, path) for every file of the benchmark a kept run file names."""
    named = []
    for directory, _, names in os.walk(os.path.join(ROOT, RUN_FOLDER)):
        for name in sorted(names):
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, ROOT)
            with open(path, encoding="utf-8") as handle:
                text = handle.read()
            if name.endswith(".json"):
                candidates = (json.loads(text).get("source") or {}).get("changed_files") or []
            else:
                candidates = TRACEBACK_FILE.findall(text)
            for candidate in candidates:
                # Run files made before renames were recorded by their new path hold "old -> new".
                candidate = candidate.split(" -> ")[-1]
                if benchmark_path(candidate):
                    named.append((relative, benchmark_path(candidate)))
    return named


class PagesTest(unittest.TestCase):
    def test_every_link_on_the_pages_leads_to_a_file(self):
        for page in PAGES:
            folder = os.path.dirname(os.path.join(ROOT, page))
            for target in LINK.findall(read(page)):
                if re.match(r"[a-z]+:", target) or target.startswith("#"):
                    continue
                with self.subTest(page=page, link=target):
                    self.assertTrue(os.path.exists(os.path.join(folder, target.split("#")[0])),
                                    "%s links %s, which is not there" % (page, target))

    def test_every_path_of_the_benchmark_the_pages_name_is_there(self):
        for page in PAGES:
            # The table of moves names the old places on purpose; the next test holds it to account.
            text = read(page).split(MOVES_HEADING, 1)[0]
            paths = named_paths(text)
            with self.subTest(page=page):
                self.assertTrue(paths, "%s names no path of the benchmark" % page)
            for path in paths:
                with self.subTest(page=page, path=path):
                    self.assertTrue(found(path), "%s names %s, which is not there" % (page, path))


class RunFilesTest(unittest.TestCase):
    def test_the_run_files_are_kept_in_one_folder_with_rooms(self):
        bench = os.path.join(ROOT, "bench")
        beside = sorted(name for name in os.listdir(bench) if name.startswith("runs") and name != "runs")
        self.assertEqual(beside, [], "run files beside bench/runs/ rather than in a room of it")
        # The kept output of the runs that failed is read in its room.
        self.assertTrue(any(run_file.startswith(os.path.join(RUN_FOLDER, "failed") + os.sep)
                            for run_file, _ in run_file_paths()),
                        "no kept output in bench/runs/failed/ names a file of the benchmark")

    def test_the_top_of_the_runs_folder_holds_only_runs_of_the_wine_part(self):
        # The results page reads every .json there as one; the other runs keep to their rooms.
        folder = os.path.join(ROOT, RUN_FOLDER)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".json"):
                continue
            with self.subTest(run_file=name):
                with open(os.path.join(folder, name), encoding="utf-8") as handle:
                    run = json.load(handle)
                self.assertTrue(isinstance(run.get("fidelity"), dict) and "date" in run,
                                "%s/%s is no run of the Wine part; it belongs in a room of its own" % (RUN_FOLDER, name))

    def test_every_file_of_the_benchmark_a_kept_run_file_names_is_found(self):
        moves = moves_table(read(BENCH_README))
        self.assertIsNotNone(moves, "%s has no section %r" % (BENCH_README, MOVES_HEADING))
        named = run_file_paths()
        self.assertTrue(named, "no kept run file names a file of the benchmark")
        for run_file, path in named:
            with self.subTest(run_file=run_file, path=path):
                self.assertIsNotNone(place_now(path, moves),
                                     "%s names %s, which is neither there nor moved by the table of %s"
                                     % (run_file, path, BENCH_README))

    def test_the_table_of_moves_leads_to_folders_that_are_there(self):
        moves = moves_table(read(BENCH_README))
        self.assertTrue(moves, "%s has no table of moves" % BENCH_README)
        for patterns, folder in moves:
            with self.subTest(folder=folder):
                self.assertTrue(patterns)
                self.assertTrue(os.path.isdir(os.path.join(ROOT, folder)), "%s is not a folder" % folder)


class HelpersTest(unittest.TestCase):
    """The rules the checks above rest on, on made-up names."""

    def test_named_paths(self):
        cases = [
            ("`bench/wine/wine_shared.py`, and bench/runs/.", ["bench/wine/wine_shared.py", "bench/runs/"]),
            ("`bench/runs/native-<UTC date>-<HHMM>.tsv`", []),
            ("`bench/runs/x-{1,2}-{a,b}.tsv`", ["bench/runs/x-1-a.tsv", "bench/runs/x-1-b.tsv",
                                                "bench/runs/x-2-a.tsv", "bench/runs/x-2-b.tsv"]),
            ("`$BUILD_DIR/bench/text_bench` build/bench/file_bench", []),
            ("see tests/bench/test_bench_paths.py", ["tests/bench/test_bench_paths.py"]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(named_paths(text), expected)

    def test_benchmark_path(self):
        cases = [
            ("bench/wine_shared.py", "bench/wine_shared.py"),
            ("/tmp/h3-wt/bench/wine_cost.py", "bench/wine_cost.py"),
            ("/tmp/h3-wt/tests/bench/test_x.py", "tests/bench/test_x.py"),
            ("/tmp/h3-wt/tests/e2e/harness.py", None),
            ("mevtool/verbs/Verbs.h", None),
            ("build/bench-windows/x", None),
        ]
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(benchmark_path(path), expected)

    def test_place_now(self):
        moves = [(["bench/wine_*.py"], "bench/wine/"), (["bench/corpus/"], "bench/native/")]
        cases = [
            ("bench/RESULTS.md", "bench/RESULTS.md"),
            ("bench/wine_shared.py", "bench/wine/wine_shared.py"),
            ("bench/wine_gone.py", None),
            ("bench/summarise_runs.py", None),
        ]
        corpus = sorted(os.listdir(os.path.join(ROOT, "bench", "native", "corpus")))[0]
        cases.append(("bench/corpus/" + corpus, "bench/native/corpus/" + corpus))
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(place_now(path, moves), expected)


if __name__ == "__main__":
    unittest.main()
