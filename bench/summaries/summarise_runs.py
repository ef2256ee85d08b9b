#!/usr/bin/env python3
"""Makes the results page's tables from the run files the benchmark command keeps in bench/runs/:
the list of runs (when, in which order, on how loaded a machine), the ranges of every figure over
the runs made on a quiet machine (least – most, and the median), and the table of the last of
those. A run whose machine was busy with other work (a load average above QUIET_LOAD_AVERAGE at
its start or end) measures that work as much as the replayers: it is listed, marked, and kept
out of the ranges and the last run's table.

    summarise_runs.py [--runs-dir DIR] [--write PAGE | --check PAGE] [RUN.json ...]

The runs are every .json of bench/runs/ by default; --runs-dir takes them from a room of it instead
(bench/runs/ms-tick/ for the history page), and the runs table links each file from where the page
is. Prints the tables without --write or --check. With --write, replaces each block of the page that
starts with a line <!-- summarise_runs: NAME --> and ends with <!-- /summarise_runs --> by the
table NAME (runs, ranges, losses, others, last-run, and goals: the replay goals in the last
quiet run, each against xdotool's figure of that run). With --check, exits with 1 when a block
differs from what the files give. Runs with different settings (script length, capture burst) are
not mixed: the script stops with an error naming them.
"""

import argparse
import json
import os
import statistics
import sys

from page_blocks import block_pattern, fill_blocks

# The tables are drawn the way the Wine part draws its own (wine_report).
BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(BENCH, "wine"))

from wine_report import markdown_table, table_rows  # noqa: E402

# Every replayer a run may hold, in the order of the tables' columns.
REPLAYERS = ("pelagon", "mevtool.exe", "mevtool", "xdotool", "cnee")
REPLAYER_NAMES = {"pelagon": "Pelagon", "mevtool.exe": "mevtool.exe play (Wine)", "mevtool": "mevtool play (X11)",
                  "xdotool": "xdotool", "cnee": "cnee"}
# The one-minute load average at a run's start and end at most this: nothing else ran.
QUIET_LOAD_AVERAGE = 1.5
PAUSES = ("0", "1", "5", "16", "50", "250", "1000")

# label, digits, keys below results["fidelity"][replayer]
FIDELITY_ROWS = [
    ("Timing error, median (ms)", 2, ("error_ms", "median")),
    ("Timing error, 99th percentile (ms)", 2, ("error_ms", "p99")),
    ("Timing error, maximum (ms)", 1, ("error_ms", "max")),
    ("Error of the event after the largest (ms)", 1, ("largest_errors", 0, "next_error_ms")),
    ("Timing error of the first pause (ms)", 2, ("first_pause_error_ms",)),
    ("Mean signed error (ms)", 2, ("mean_signed_error_ms",)),
] + [("Median error, %s ms pauses (ms)" % pause, 2, ("median_error_by_pause_ms", pause)) for pause in PAUSES] + [
    ("Drift at the end (ms)", 0, ("drift_ms",)),
    ("Position errors", 0, ("position_errors",)),
    ("Lost buttons", 0, ("lost_buttons",)),
    ("Merged moves", 0, ("coalesced_moves",)),
    ("Repeated moves", 0, ("repeated_moves",)),
    ("Machine busy during the replay (share)", 2, ("machine", "machine_busy_share")),
    ("Load average when the replay started", 1, ("machine", "load_average_at_start")),
]

LOSS_ROWS = [
    ("Pairs of neighbouring events", 0, ("pairs", "pairs")),
    ("Pairs timed", 0, ("pairs", "measured")),
    ("Pairs left out: a move of the pair merged into a later one", 0, ("pairs", "next_to_merged_move")),
    ("Pairs left out: a button event of the pair lost", 0, ("pairs", "next_to_lost_button")),
    ("Repeated moves between a click's move and its press", 0, ("repeated_moves_by_place", "before_press")),
    ("Repeated moves between a press and its release", 0, ("repeated_moves_by_place", "between_press_and_release")),
    ("Repeated moves elsewhere", 0, ("repeated_moves_by_place", "elsewhere")),
]

# label, digits, Pelagon's keys, the reference's keys (or None)
OTHER_ROWS = [
    ("SetCursorPos on a new thread, first call (vs later calls) (ms)", 2,
     ("placement", "first_ms"), ("placement", "later_ms")),
    ("SetCursorPos on a new thread, first call after the set-up lookup (vs later calls) (ms)", 2,
     ("placement", "first_after_set_up_ms"), ("placement", "later_ms")),
    ("The set-up lookup itself (ms)", 1, ("placement", "set_up_ms"), None),
    ("Capture: moves recorded (vs received by the target)", 0,
     ("capture", "moves_recorded"), ("capture", "moves_received_by_target")),
    ("Capture: moves the target got with nothing recording", 0, ("capture", "moves_received_without_recording"), None),
    ("Capture: buttons recorded (vs sent)", 0, ("capture", "buttons_recorded"), ("capture", "buttons_sent")),
    ("Capture: lost", 0, ("capture", "lost"), None),
    ("Capture: reordered", 0, ("capture", "reordered"), None),
    ("Capture: foreign", 0, ("capture", "foreign_moves_recorded"), None),
    ("Hook time per event, median (vs generator interval) (us)", 1,
     ("capture", "hook", "whole_call_us", "median"), ("capture", "generator_us_per_event")),
    ("Hook time per event, 99th percentile (us)", 1, ("capture", "hook", "whole_call_us", "p99"), None),
    ("Hook time per event, maximum (us)", 0, ("capture", "hook", "whole_call_us", "max"), None),
    ("Hook time per event without passing it on, median (us)", 2,
     ("capture", "hook", "recording_part_us", "median"), None),
    ("Hook call to target message, median (us)", 0, ("capture", "hook_to_target_us", "median"), None),
    ("Hook call to target message: moves timed", 0, ("capture", "hook_to_target_losses", "kept"), None),
    ("Hook call to target message: left out, no recorded move at the point", 0,
     ("capture", "hook_to_target_losses", "no_recorded_move"), None),
    ("Hook call to target message: left out, stamped before the hook", 0,
     ("capture", "hook_to_target_losses", "before_the_hook"), None),
    ("Playback CPU while waiting long pauses (vs 1 ms sleep loop) (s/s)", 4,
     ("cost", "long_pauses", "pelagon_cpu_per_s"), ("cost", "reference_sleep_loop", "reference_cpu_per_s")),
    ("Wake-ups per second while waiting long pauses (vs 1 ms sleep loop)", 0,
     ("cost", "long_pauses", "pelagon_wakeups_per_s"), ("cost", "reference_sleep_loop", "reference_wakeups_per_s")),
    ("Playback CPU on dense moves (vs xdotool on the same moves) (s/s)", 4,
     ("cost", "dense_moves", "pelagon_cpu_per_s"), ("cost", "reference_xdotool_dense", "xdotool_cpu_per_s")),
    ("wineserver CPU on dense moves (Pelagon's vs xdotool's) (s/s)", 4,
     ("cost", "dense_moves", "wineserver_cpu_per_s"), ("cost", "reference_xdotool_dense", "wineserver_cpu_per_s")),
    ("mevtool.exe play under Wine: CPU on dense moves (vs xdotool on the same moves) (s/s)", 4,
     ("cost", "mevtool_exe_dense", "mevtool_cpu_per_s"), ("cost", "reference_xdotool_dense", "xdotool_cpu_per_s")),
    ("mevtool play on X11: CPU on dense moves (vs xdotool on the same moves) (s/s)", 4,
     ("cost", "mevtool_dense", "mevtool_cpu_per_s"), ("cost", "reference_xdotool_dense", "xdotool_cpu_per_s")),
    ("Dense moves: mean time a 1 ms pause lasted (vs xdotool) (ms)", 2,
     ("cost", "dense_moves", "mean_gap_ms"), ("cost", "reference_xdotool_dense", "mean_gap_ms")),
    ("Dense moves merged by the target's queue (vs xdotool)", 0,
     ("cost", "dense_moves", "merged_moves"), ("cost", "reference_xdotool_dense", "merged_moves")),
    ("Dense moves: gaps left out of the gap spread, a move merged (vs xdotool)", 0,
     ("cost", "dense_moves", "gap_pairs", "next_to_merged_move"),
     ("cost", "reference_xdotool_dense", "gap_pairs", "next_to_merged_move")),
    ("wineserver CPU with Pelagon's dialog idle (s/s)", 4, ("cost", "idle", "wineserver_cpu_per_s"), None),
    ("wineserver CPU while Pelagon waits long pauses (s/s)", 4, ("cost", "long_pauses", "wineserver_cpu_per_s"), None),
    ("Pelagon CPU with its dialog idle (s/s)", 4, ("cost", "idle", "pelagon_cpu_per_s"), None),
]


# The replay goals, each judged against xdotool in the same run: label, replayer, figure's keys
# below its fidelity figures, how many times xdotool's figure it may be, digits. A drift is judged
# by its size, since one that ends early by much is as far off as one that ends late.
GOAL_REFERENCE = "xdotool"
GOAL_ROWS = [
    ("native `mevtool play`: median timing error at most xdotool's", "mevtool", ("error_ms", "median"), 1.0, 2),
    ("native `mevtool play`: 99th percentile at most xdotool's", "mevtool", ("error_ms", "p99"), 1.0, 2),
    ("native `mevtool play`: drift at the end at most xdotool's", "mevtool", ("drift_ms",), 1.0, 1),
    ("Pelagon.exe: median at most 1.25 times xdotool's", "pelagon", ("error_ms", "median"), 1.25, 2),
    ("Pelagon.exe: 99th percentile at most xdotool's", "pelagon", ("error_ms", "p99"), 1.0, 2),
    ("Pelagon.exe: drift at the end at most xdotool's", "pelagon", ("drift_ms",), 1.0, 1),
    ("`mevtool.exe play`: median at most 1.25 times xdotool's", "mevtool.exe", ("error_ms", "median"), 1.25, 2),
    ("`mevtool.exe play`: 99th percentile at most xdotool's", "mevtool.exe", ("error_ms", "p99"), 1.0, 2),
    ("`mevtool.exe play`: drift at the end at most xdotool's", "mevtool.exe", ("drift_ms",), 1.0, 1),
]


class RunsError(Exception):
    pass


def load_runs(paths):
    """The runs in the files, in the order of their names (UTC date-times)."""
    runs = []
    for path in sorted(paths):
        try:
            with open(path) as handle:
                run = json.load(handle)
        except (OSError, ValueError) as error:
            raise RunsError("%s: not a readable run file (%s)" % (path, error))
        if not isinstance(run, dict) or not isinstance(run.get("fidelity"), dict) or "date" not in run:
            raise RunsError("%s: not a run file of the benchmark command (no date or fidelity figures)" % path)
        run["file"] = os.path.basename(path)
        run["path"] = os.path.abspath(path)
        runs.append(run)
    if not runs:
        raise RunsError("no run files given")
    settings = {}
    for run in runs:
        settings.setdefault(json.dumps(run.get("settings"), sort_keys=True), []).append(run["file"])
    if len(settings) > 1:
        raise RunsError("the runs were made with different settings, which are not summarised together: " +
                        "; ".join("%s: %s" % (key, ", ".join(files)) for key, files in settings.items()))
    return runs


def dig(run, keys):
    value = run
    for key in keys:
        if isinstance(value, dict) and key in value:
            value = value[key]
        elif isinstance(value, list) and isinstance(key, int) and -len(value) <= key < len(value):
            value = value[key]
        else:
            return None
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def number(value, digits):
    return "%.*f" % (digits, value)


def range_cell(values, digits, runs):
    """least – most (median) over the runs that have the figure; how many when not all."""
    present = [v for v in values if v is not None]
    if not present:
        return "n/a"
    low, high = min(present), max(present)
    if number(low, digits) == number(high, digits):
        cell = number(low, digits) if len(present) == 1 else "%s in all" % number(low, digits)
    else:
        cell = "%s – %s (%s)" % (number(low, digits), number(high, digits), number(statistics.median(present), digits))
    if len(present) < runs:
        cell += " (%d of %d runs)" % (len(present), runs)
    return cell


def is_quiet(run):
    loads = [run.get("load_average_at_start"), run.get("load_average_at_end")]
    return all(load and load[0] <= QUIET_LOAD_AVERAGE for load in loads)


def replayers_in(runs):
    return [name for name in REPLAYERS if any(isinstance(run["fidelity"].get(name), dict) for run in runs)]


def replayer_table(runs, rows):
    names = replayers_in(runs)
    lines = ["| Figure | %s |" % " | ".join(REPLAYER_NAMES[name] for name in names),
             "|---|" + "---|" * len(names)]
    for label, digits, keys in rows:
        cells = [range_cell([dig(run, ("fidelity", name) + keys) for run in runs], digits, len(runs))
                 for name in names]
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return "\n".join(lines) + "\n"


def ratio_values(runs, mine, theirs):
    values = []
    for run in runs:
        a, b = dig(run, mine), dig(run, theirs)
        values.append(a / b if a is not None and b else None)
    return values


def others_table(runs):
    lines = ["| Figure | Pelagon | Reference | Ratio |", "|---|---|---|---|"]
    for label, digits, mine, theirs in OTHER_ROWS:
        cells = [range_cell([dig(run, mine) for run in runs], digits, len(runs))]
        if theirs is None:
            cells += ["", ""]
        else:
            cells.append(range_cell([dig(run, theirs) for run in runs], digits, len(runs)))
            cells.append(range_cell(ratio_values(runs, mine, theirs), 2, len(runs)))
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return "\n".join(lines) + "\n"


def goals_table(run):
    """The goals in one run: each figure beside xdotool's, the ratio, met or not (unrounded)."""
    lines = ["| Goal | Figure (ms) | xdotool, same run (ms) | Ratio | Met |", "|---|---:|---:|---:|---|"]
    for label, name, keys, times, digits in GOAL_ROWS:
        mine, theirs = dig(run, ("fidelity", name) + keys), dig(run, ("fidelity", GOAL_REFERENCE) + keys)
        if mine is None or theirs is None:
            lines.append("| %s | n/a | n/a | n/a | not measured |" % label)
            continue
        if keys == ("drift_ms",):
            met = abs(mine) <= times * abs(theirs)
        else:
            met = mine <= times * theirs
        ratio = number(mine / theirs, 2) if theirs else "n/a"
        lines.append("| %s | %s | %s | %s | %s |" % (label, number(mine, digits), number(theirs, digits), ratio,
                                                     "yes" if met else "no"))
    return "\n".join(lines) + "\n"


def runs_table(runs, links_from):
    names = replayers_in(runs)
    lines = ["| Run file | Started | Replay order | Load average at start / end | Machine | Machine busy in the replays "
             "(%s) | X pointer after the click → after Pelagon's play | Wine part (s) | Commit |" % " / ".join(names),
             "|---|---|---|---|---|---|---|---|---|"]
    for run in runs:
        start, end = run.get("load_average_at_start"), run.get("load_average_at_end")
        loads = "%s / %s" % (number(start[0], 1) if start else "n/a", number(end[0], 1) if end else "n/a")
        machine = "quiet" if is_quiet(run) else "busy: kept out of the ranges"
        busy = " / ".join(number(v, 2) if v is not None else "n/a"
                          for v in (dig(run, ("fidelity", name, "machine", "machine_busy_share")) for name in names))
        commit = ((run.get("source") or {}).get("commit") or "n/a")[:12]
        changed = (run.get("source") or {}).get("changed_files")
        if changed:
            commit += " + %d changed files" % len(changed)
        wall = run.get("wall_s")
        pointer = (run["fidelity"].get("pelagon") or {}).get("x_pointer") or {}
        places = [pointer.get(key) for key in ("at_start", "after_play")]
        moves = "%s → %s" % tuple("%d,%d" % tuple(p) if p else "n/a" for p in places) if any(places) else "n/a"
        link = os.path.relpath(run["path"], links_from).replace(os.sep, "/")
        lines.append("| [%s](%s) | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            run["file"], link, run["date"], ", ".join(run.get("replay_order") or ["n/a"]), loads, machine,
            busy, moves, number(wall, 0) if wall is not None else "n/a", commit))
    return "\n".join(lines) + "\n"


NO_QUIET_RUN = "No run on a quiet machine yet: every kept run was made while other work ran.\n"


def tables(runs, links_from=BENCH):
    """The tables of the runs; the runs table links each file from the folder links_from."""
    quiet = [run for run in runs if is_quiet(run)]
    made = {"runs": runs_table(runs, links_from)}
    if not quiet:
        made.update({name: NO_QUIET_RUN for name in ("ranges", "losses", "others", "last-run", "goals")})
        return made
    made.update({"ranges": replayer_table(quiet, FIDELITY_ROWS), "losses": replayer_table(quiet, LOSS_ROWS),
                 "others": others_table(quiet), "last-run": markdown_table(table_rows(quiet[-1])),
                 "goals": goals_table(quiet[-1])})
    return made


BLOCK = block_pattern("summarise_runs")


def fill_page(page, made):
    """The page with each block replaced by its table; an unknown block name is an error."""
    def table(name):
        if name not in made:
            raise RunsError("the page has a block %r; the tables are %s" % (name, ", ".join(sorted(made))))
        return made[name]
    return fill_blocks(BLOCK, page, table)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="*", help="run files (default: every .json in --runs-dir)")
    parser.add_argument("--runs-dir", default=os.path.join(BENCH, "runs"))
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--write", metavar="PAGE")
    group.add_argument("--check", metavar="PAGE")
    args = parser.parse_args(argv)
    files = args.files or ([os.path.join(args.runs_dir, name) for name in os.listdir(args.runs_dir)
                            if name.endswith(".json")] if os.path.isdir(args.runs_dir) else [])
    try:
        page_path = args.write or args.check
        made = tables(load_runs(files), os.path.dirname(os.path.abspath(page_path)) if page_path else BENCH)
        if not (args.write or args.check):
            for name, table in made.items():
                print("## %s\n\n%s" % (name, table))
            return 0
        with open(page_path) as handle:
            page = handle.read()
        if not BLOCK.search(page):
            raise RunsError("%s has no <!-- summarise_runs: NAME --> block" % page_path)
        filled = fill_page(page, made)
    except RunsError as error:
        print("summarise_runs: %s" % error, file=sys.stderr)
        return 2
    if args.check:
        if filled != page:
            print("summarise_runs: the tables of %s differ from what the run files give; "
                  "run bench/summaries/summarise_runs.py --write %s" % (page_path, page_path), file=sys.stderr)
            return 1
        return 0
    with open(page_path, "w") as handle:
        handle.write(filled)
    return 0


if __name__ == "__main__":
    sys.exit(main())
