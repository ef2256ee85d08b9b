#!/usr/bin/env python3
"""Makes the native results page's tables of mevtool's text forms from the raw figures the native
benchmark command keeps (bench/runs/native-<date>-<HHMM>.tsv, "figure<TAB>value" lines).

    summarise_forms.py RUN.tsv [--before EARLIER_RUN.tsv] [--write PAGE | --check PAGE]

Prints the tables without --write or --check. With --write, replaces each block of the page that
starts with a line <!-- summarise_forms: NAME --> and ends with <!-- /summarise_forms --> by the
table NAME: forms (speed and memory of each form), forms-goals (each goal met or not) and, with
--before, forms-imports (the imports' CPU time in the earlier run and in this one). With --check,
exits with 1 when a block differs from what the files give. A file that cannot be read, or lacks
a figure a table needs, stops the script with exit status 2 and a message naming both.
"""

import argparse
import math
import os
import re
import sys
import tempfile

from page_blocks import block_pattern, fill_blocks, read_page

FORMS = (("text", "text"), ("csv", "CSV"), ("json", "JSON"))
# nlohmann-json's parser alone over the JSON text in memory: the floor of any JSON import.
LIBRARY = ("json_sax_parse_in_memory", "JSON, the library alone (`sax_parse` in memory)")
PREFIX = "forms_"
# The goal of the JSON import as a share of the library's own speed, in runs that have one.
JSON_LIBRARY_GOAL = "json_library_goal"
BLOCK = block_pattern("summarise_forms")


class FiguresError(Exception):
    """A file that cannot give the tables; the message names the file and what is wrong."""


class Run:
    """The figures of one run file, with the file's name for every complaint about them."""

    def __init__(self, path, figures):
        self.path = path
        self.figures = figures

    def text(self, name):
        if name not in self.figures:
            raise FiguresError("%s has no figure %s" % (self.path, name))
        return self.figures[name]

    def number(self, name):
        value = self.text(name)
        try:
            number = float(value)
        except ValueError:
            raise FiguresError("%s: figure %s is %r, not a number" % (self.path, name, value)) from None
        if math.isnan(number) or math.isinf(number):
            raise FiguresError("%s: figure %s is %r, not a measured value" % (self.path, name, value))
        return number

    def form(self, name):
        return self.number(PREFIX + name)

    def has_form(self, name):
        return PREFIX + name in self.figures

    def started(self):
        """The run's start as (date, HH:MM), from the line the benchmark command ends the file with."""
        value = self.text("run_started_utc")
        match = re.fullmatch(r"(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2})(:\d{2})?", value)
        if not match:
            raise FiguresError("%s: figure run_started_utc is %r, not a date and time" % (self.path, value))
        return match.group(1), match.group(2)


def read_run(path):
    """A run file; FiguresError when it cannot be read or holds no forms figures."""
    try:
        with open(path, encoding="utf-8") as handle:
            lines = handle.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise FiguresError("cannot read %s: %s" % (path, error)) from None
    figures = {}
    first_line = {}
    for number, line in enumerate(lines, 1):
        if not line.strip() or (number == 1 and line == "figure\tvalue"):
            continue
        name, tab, value = line.partition("\t")
        if not tab or not name:
            raise FiguresError("%s:%d: expected figure<TAB>value, found %r" % (path, number, line))
        # The command appends to its figures file; a figure twice would mean two runs in one file.
        if name in figures:
            raise FiguresError("%s:%d: figure %s again (first on line %d)" % (path, number, name, first_line[name]))
        figures[name] = value
        first_line[name] = number
    if not any(name.startswith(PREFIX) for name in figures):
        raise FiguresError("%s has no %s figures (a --long run measures none)" % (path, PREFIX + "*"))
    return Run(path, figures)


def bytes_cell(value):
    if not value.is_integer():
        raise ValueError(value)
    return "{:,}".format(int(value))


def ratio(value):
    return "%.3f" % value


def table(header, rows, left=1):
    rule = "|" + "|".join("---" if i < left else "---:" for i in range(len(header))) + "|"
    lines = ["| " + " | ".join(header) + " |", rule]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def wall_and_cpu(run, key):
    return "%s, %s" % (ratio(run.form(key + "_speed_ratio")), ratio(run.form(key + "_cpu_speed_ratio")))


def form_bytes(run, form):
    name = PREFIX + form + "_bytes"
    try:
        return bytes_cell(run.form(form + "_bytes"))
    except ValueError:
        raise FiguresError("%s: figure %s is %r, not a whole number of bytes"
                           % (run.path, name, run.text(name))) from None


def label(run, other=None):
    """HH:MM of the run's start, with the date when the two runs compared began on different days."""
    day, time = run.started()
    if other is not None and other.started()[0] != day:
        return "%s %s" % (day, time)
    return time


def forms_table(run, before=None):
    rows = []
    for form, name in FORMS:
        rows.append((name, form_bytes(run, form), wall_and_cpu(run, form + "_export"),
                     wall_and_cpu(run, form + "_import"),
                     ratio(run.form(form + "_import_speed_ratio_lowest_round")),
                     ratio(run.form(form + "_import_command_peak_ratio_to_mev")),
                     ratio(run.form(form + "_export_command_peak_ratio_to_mev"))))
    key, name = LIBRARY
    rows.append((name, form_bytes(run, "json"), "", wall_and_cpu(run, key),
                 ratio(run.form(key + "_speed_ratio_lowest_round")), "", ""))
    caption = "Run of %s (started %s UTC, commit %s), %d rounds:\n\n" % (
        run.started()[1], run.text("run_started_utc"), run.text("commit_at_start"), run.form("rounds"))
    return caption + table(("Form", "Bytes", "Export / plain write (wall, CPU)", "Import / plain read (wall, CPU)",
                            "lowest round (import, wall)", "Import peak / `.mev`", "Export peak / `.mev`"), rows)


def verdict(run, value, met, benchmark_verdict=None):
    """The verdict in words with the figure; the benchmark's own verdict, taken on the unrounded
    ratio, is added only where it differs from the figure as written."""
    said = "%s (%s)" % ("met" if met else "not met", ratio(value))
    if benchmark_verdict is not None and run.has_form(benchmark_verdict):
        own = run.figures[PREFIX + benchmark_verdict]
        if own not in ("yes", "no"):
            raise FiguresError("%s: figure %s is %r, not yes or no" % (run.path, PREFIX + benchmark_verdict, own))
        if (own == "yes") != met:
            said += ", but %s by the benchmark's unrounded ratio" % ("met" if own == "yes" else "not met")
    return said


def goals_table(run, before=None):
    rows = []
    # Runs with a goal for JSON against the library's own parse judge the JSON import by that
    # alone; earlier runs judged it against a plain read, as text and CSV.
    json_against_library = run.has_form(JSON_LIBRARY_GOAL)
    for direction, reference in (("export", "a plain write"), ("import", "a plain read")):
        goal_text = run.text(PREFIX + direction + "_goal")
        goal = run.form(direction + "_goal")
        for measure, key, verdict_key in (("wall", "_speed_ratio", "_goal_met"), ("CPU", "_cpu_speed_ratio", None)):
            cells = []
            for form, _ in FORMS:
                if direction == "import" and form == "json" and json_against_library:
                    cells.append("")
                    continue
                value = run.form(form + "_" + direction + key)
                cells.append(verdict(run, value, value >= goal, verdict_key and form + "_" + direction + verdict_key))
            rows.append(["%s at least %s of %s's speed, by %s time" % (direction.capitalize(), goal_text, reference,
                                                                        measure)] + cells)
    if json_against_library:
        goal_text = run.text(PREFIX + JSON_LIBRARY_GOAL)
        goal = run.form(JSON_LIBRARY_GOAL)
        for measure, key, verdict_key in (("wall", "", "json_import_library_goal_met"), ("CPU", "_cpu", None)):
            value = run.form("json_import_share_of_library_floor" + key)
            rows.append(["Import at least %s of the speed of nlohmann-json's own parse of the same text, by %s time"
                         % (goal_text, measure), "", "", verdict(run, value, value >= goal, verdict_key)])
    goal_text = run.text(PREFIX + "memory_goal")
    goal = run.form("memory_goal")
    for direction in ("import", "export"):
        cells = []
        for form, _ in FORMS:
            key = form + "_" + direction + "_command"
            value = run.form(key + "_peak_ratio_to_mev")
            cells.append(verdict(run, value, value <= goal, key + "_memory_goal_met"))
        rows.append(["Peak memory of `mevtool %s` at most %s times the `.mev` file" % (direction, goal_text)] + cells)
    return table(["Goal"] + [name for _, name in FORMS], rows, left=4)


def imports_table(run, before):
    if before is None:
        raise FiguresError("the block forms-imports compares two runs: give the earlier one with --before")
    rows = []
    for key, name in [(form + "_import", name) for form, name in FORMS] + [(LIBRARY[0], "JSON, the library alone")]:
        cells = [name]
        for source in (before, run):
            # A run from before the library's floor was measured has no figures for its row.
            if key == LIBRARY[0] and source is before and not source.has_form(key + "_speed_ratio"):
                cells += ["", ""]
            else:
                cells += [wall_and_cpu(source, key), "%.1f" % source.form(key + "_cpu_ms")]
        rows.append(cells)
    earlier, later = label(before, run), label(run, before)
    return table(("Import", "%s: wall, CPU ratio" % earlier, "%s: CPU ms" % earlier, "%s: wall, CPU ratio" % later,
                  "%s: CPU ms" % later), rows)


TABLES = {"forms": forms_table, "forms-goals": goals_table, "forms-imports": imports_table}


def render(run, name, before=None):
    if name not in TABLES:
        raise FiguresError("no table is called %s (there are %s)" % (name, ", ".join(TABLES)))
    return TABLES[name](run, before)


def rewrite(page_text, run, before=None):
    return fill_blocks(BLOCK, page_text, lambda name: render(run, name, before))


def write_whole(path, text):
    """The page whole or not at all: a file beside it, then renamed over it."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".summarise_forms.", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
        os.chmod(temporary, os.stat(path).st_mode & 0o777)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run")
    parser.add_argument("--before", help="an earlier run file, for the forms-imports table")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--write")
    group.add_argument("--check")
    args = parser.parse_args(argv)
    try:
        run = read_run(args.run)
        before = read_run(args.before) if args.before else None
        if not args.write and not args.check:
            # All of them made before any is printed, so a file that cannot give one prints none.
            tables = ["%s:\n%s" % (name, render(run, name, before))
                      for name in TABLES if name != "forms-imports" or before is not None]
            print("\n".join(tables))
            return 0
        path = args.write or args.check
        text = read_page(path, FiguresError)
        if not BLOCK.search(text):
            raise FiguresError("%s has no block <!-- summarise_forms: NAME --> ... <!-- /summarise_forms -->" % path)
        new = rewrite(text, run, before)
        if args.check:
            return 0 if new == text else 1
        if new != text:
            try:
                write_whole(path, new)
            except OSError as error:
                raise FiguresError("cannot write %s: %s" % (path, error)) from None
        return 0
    except FiguresError as error:
        print("summarise_forms: %s" % error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
