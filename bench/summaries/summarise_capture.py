#!/usr/bin/env python3
"""Makes the native results page's tables of recording on X11 from a run file of
`bench/run_native_bench.sh --capture` (bench/runs/capture/capture-<UTC date-time>.json).

    summarise_capture.py RUN.json [--write PAGE | --check PAGE]

Prints the tables without --write or --check. With --write, replaces each block of the page that
starts with a line <!-- summarise_capture: NAME --> and ends with <!-- /summarise_capture --> by
the table NAME: capture (each rate, mevtool record beside cnee) and capture-goals (each goal of
mevtool record, met or not, rate by rate). With --check, exits with 1 when a block differs from
what the file gives. A file that cannot give the tables stops the script with status 2 and a
message naming it.
"""

import argparse
import json
import sys

from page_blocks import block_pattern, fill_blocks, read_page

RECORDERS = ("mevtool record", "cnee")
OURS = "mevtool record"
BLOCK = block_pattern("summarise_capture")
# Processor time while idle counts as about zero up to this, in ms a second (a tick of
# /proc/PID/stat is 10 ms, so the finer schedstat run time is the one judged).
IDLE_MS_PER_S = 0.1


class CaptureError(Exception):
    """A file that cannot give the tables; the message names it."""


def rate_name(rate):
    return "unpaced" if rate == 0 else "%s Hz" % "{:,}".format(rate)


def read_run(path):
    try:
        with open(path, encoding="utf-8") as handle:
            run = json.load(handle)
    except (OSError, ValueError) as error:
        raise CaptureError("cannot read %s: %s" % (path, error)) from None
    if not isinstance(run, dict) or not isinstance(run.get("rows"), list) or not run["rows"]:
        raise CaptureError("%s: not a capture run file (no rows)" % path)
    rows = {}
    for row in run["rows"]:
        key = (row.get("recorder"), row.get("rate_per_s"))
        if key[0] not in RECORDERS or not isinstance(key[1], int):
            raise CaptureError("%s: a row of an unknown recorder or rate: %r" % (path, key))
        if key in rows:
            raise CaptureError("%s: %s at %s twice" % (path, key[0], rate_name(key[1])))
        rows[key] = row
    rates = sorted({rate for _, rate in rows}, key=lambda rate: (rate == 0, rate))
    for rate in rates:
        for recorder in RECORDERS:
            if (recorder, rate) not in rows:
                raise CaptureError("%s: no row of %s at %s" % (path, recorder, rate_name(rate)))
    return run, rows, rates


def figure(path, row, *keys):
    value = row
    for key in keys:
        if not isinstance(value, dict) or key not in value:
            raise CaptureError("%s: the row of %s at %s has no %s" % (
                path, row["recorder"], rate_name(row["rate_per_s"]), ".".join(keys)))
        value = value[key]
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        raise CaptureError("%s: %s of %s at %s is %r, not a number" % (
            path, ".".join(keys), row["recorder"], rate_name(row["rate_per_s"]), value))
    return value


def capture_table(path, run, rows, rates):
    lines = ["Run of %s (commit %s), %s moves a burst, %s s idle before it:\n" % (
        run.get("started"), run.get("commit"), "{:,}".format(run.get("moves", 0)), run.get("idle_seconds")),
        "| Rate | Recorder | Moves sent | Recorded | In order at their place | Pause error, ms (mean / p99 / max) "
        "| Pauses within 1 ms | Processor ms a second, idle | Processor ms, burst and 1 s after |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    for rate in rates:
        for recorder in RECORDERS:
            row = rows[(recorder, rate)]
            error = lambda key: "%.3f" % figure(path, row, "pause_error_ms", key)  # noqa: E731
            lines.append("| %s | %s | %d | %d | %d | %s / %s / %s | %d of %d | %.2f | %.2f |" % (
                rate_name(rate), recorder, figure(path, row, "moves_sent"), figure(path, row, "moves_recorded"),
                figure(path, row, "in_order_at_place"), error("mean_abs"), error("p99_abs"), error("max_abs"),
                figure(path, row, "pause_error_ms", "within_1ms"), figure(path, row, "pauses_compared"),
                figure(path, row, "run_ms_idle_per_s"), figure(path, row, "run_ms_burst")))
    return "\n".join(lines) + "\n"


def goals_table(path, run, rows, rates):
    goals = []
    for rate in rates:
        ours, theirs = rows[(OURS, rate)], rows[("cnee", rate)]
        sent = figure(path, ours, "moves_sent")
        placed = figure(path, ours, "in_order_at_place")
        within = figure(path, ours, "pause_error_ms", "within_1ms")
        compared = figure(path, ours, "pauses_compared")
        idle = figure(path, ours, "run_ms_idle_per_s")
        goals.append((rate, [
            ("%d of %d" % (placed, sent), placed == sent and figure(path, ours, "moves_recorded") == sent,
             "%d of %d" % (figure(path, theirs, "in_order_at_place"), figure(path, theirs, "moves_sent"))),
            ("%d of %d" % (within, compared), within == compared,
             "%d of %d" % (figure(path, theirs, "pause_error_ms", "within_1ms"),
                           figure(path, theirs, "pauses_compared"))),
            ("%.2f ms/s" % idle, idle <= IDLE_MS_PER_S, "%.2f ms/s" % figure(path, theirs, "run_ms_idle_per_s")),
        ]))
    labels = ("nothing lost or misplaced: moves recorded in order at their place",
              "every pause within 1 ms of the sender's",
              "processor time while idle about zero (at most %.1f ms a second)" % IDLE_MS_PER_S)
    lines = ["| Goal of mevtool record | %s |" % " | ".join(rate_name(rate) for rate, _ in goals),
             "|---|" + "---|" * len(goals)]
    for index, label in enumerate(labels):
        cells = ["%s: %s (cnee %s)" % ("met" if cells[index][1] else "not met", cells[index][0], cells[index][2])
                 for _, cells in goals]
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return "\n".join(lines) + "\n"


TABLES = {"capture": capture_table, "capture-goals": goals_table}


def render(path, name):
    if name not in TABLES:
        raise CaptureError("no table is called %s (there are %s)" % (name, ", ".join(TABLES)))
    return TABLES[name](path, *read_run(path))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--write")
    group.add_argument("--check")
    args = parser.parse_args(argv)
    try:
        read_run(args.run)
        if not args.write and not args.check:
            print("\n".join("%s:\n%s" % (name, render(args.run, name)) for name in TABLES))
            return 0
        path = args.write or args.check
        text = read_page(path, CaptureError)
        if not BLOCK.search(text):
            raise CaptureError("%s has no block <!-- summarise_capture: NAME --> ... <!-- /summarise_capture -->"
                               % path)
        new = fill_blocks(BLOCK, text, lambda name: render(args.run, name))
        if args.check:
            if new != text:
                print("summarise_capture: the tables of %s differ from what %s gives" % (path, args.run),
                      file=sys.stderr)
                return 1
            return 0
        if new != text:
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(new)
        return 0
    except CaptureError as error:
        print("summarise_capture: %s" % error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
