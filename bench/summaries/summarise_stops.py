#!/usr/bin/env python3
"""Makes the results page's tables of the stop latency, long use and sustained capture from the
run files of the benchmark command: one written with --long (bench/runs/long/<date>.json) and,
when given, one written with --stops-only (bench/runs/stops/<date>.json), which the stop tables
then come from instead.

    summarise_stops.py RUN.json [--stops STOPS_RUN.json] [--write PAGE | --check PAGE]

Prints the tables without --write or --check. With --write, replaces each block of the page that
starts with a line <!-- summarise_stops: NAME --> and ends with <!-- /summarise_stops --> by the
table NAME (run, clock, stops, steps, floor, long-use, sustained, minutes). With --check, exits
with 1 when a block differs from what the files give.
"""

import argparse
import json
import os
import sys

from page_blocks import block_pattern, fill_blocks

# Numbers are written as in the Wine part's own table (wine_report).
BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(BENCH, "wine"))

from wine_report import fmt  # noqa: E402

KINDS = (("play", "play"), ("record", "recording"))
CONDITIONS = ("idle", "load")


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def three(spread, digits=1):
    if not spread or not spread.get("count"):
        return "n/a"
    return "%s / %s / %s" % (fmt(spread["median_ms"], digits), fmt(spread["p99_ms"], digits), fmt(spread["max_ms"], digits))


def two(spread, digits=2):
    if not spread or not spread.get("count"):
        return "n/a"
    return "%s / %s" % (fmt(spread["median_ms"], digits), fmt(spread["p99_ms"], digits))


def stops_table(run):
    rows = []
    for kind, what in KINDS:
        for condition in CONDITIONS:
            figures = run["stopping"].get("%s_%s" % (kind, condition))
            if not figures:
                continue
            intervals = figures["intervals"]
            load = figures.get("machine", {})
            rows.append((what, condition, figures["presses"], "%d (%d, %d)" % (figures["never_stopped"], figures["missed"],
                                                                             figures["key_not_delivered"]),
                         three(intervals.get("to_last_event_us")) if kind == "play" else "",
                         three(intervals.get("to_dialog_us")), three(intervals.get("to_hooks_removed_us")),
                         fmt(load.get("machine_busy_share"), 2)))
    return table(("Stop of a", "Machine", "Presses", "Never stopped (missed, key not delivered)",
                  "Esc to the last move at the target, ms (median / p99 / max)", "Esc to the dialog shown, ms",
                  "Esc to the hooks removed, ms", "Busy share of the machine"), rows)


STEPS = (("xdotool_start_to_hook_us", "xdotool started to StopWatch's hook (X side, upper bound)"),
         ("hook_to_hook_us", "StopWatch's hook to Pelagon's hook"),
         ("esc_to_worker_end_us", "Pelagon's hook to the worker's last step (plays)"),
         ("message_to_handler_us", "the end message or stop command to its handler"),
         ("caption_hide_us", "hiding the caption"),
         ("dialog_show_us", "showing the dialog"),
         ("dialog_to_motion_drained_us", "the dialog shown to the recording's last X move delivered (recordings)"))


def steps_table(run):
    columns = [(kind, condition) for kind, _ in KINDS for condition in CONDITIONS
               if run["stopping"].get("%s_%s" % (kind, condition))]
    rows = []
    for name, label in STEPS:
        rows.append([label] + [two(run["stopping"]["%s_%s" % c]["intervals"].get(name)) for c in columns])
    header = ["Step, ms (median / p99)"] + ["%s, %s" % (dict(KINDS)[k], c) for k, c in columns]
    return table(header, rows)


FLOOR = (("timer_us", "a 1 ms high-resolution timer wait (one step of the player's fallback)"),
         ("post_us", "a message posted to another thread until it is taken"),
         ("show_us", "ShowWindow showing a small window"),
         ("hide_us", "ShowWindow hiding a small window"))


def floor_table(run):
    rows = []
    for name, label in FLOOR:
        rows.append([label] + [two(run["stopping"].get("play_%s" % c, {}).get("wine_floor", {}).get(name), 3)
                               for c in CONDITIONS])
    return table(["Wine's own cost, ms (median / p99), 200 samples each"] + ["play, %s" % c for c in CONDITIONS], rows)


LONG_SERIES = (("handles", "handles (GetProcessHandleCount)"), ("handles_in_list", "handles (system handle list)"),
               ("gdi", "GDI objects (GetGuiResources)"), ("user", "USER objects (GetGuiResources)"),
               ("gdi_in_table", "GDI objects (Wine's handle table)"), ("windows", "windows of the process"),
               ("working_set", "working set, bytes"), ("private", "private bytes (GetProcessMemoryInfo)"),
               ("pagefile", "pagefile bytes (GetProcessMemoryInfo)"), ("rss_bytes", "resident memory, bytes (Linux)"),
               ("descriptors", "open descriptors (Linux)"))


def long_use_table(run):
    rows = []
    for phase, what in (("record_and_play", "record, Esc, play"), ("save_and_load", "Save and Load")):
        figures = run["long_use"].get(phase)
        if not figures:
            continue
        for name, label in LONG_SERIES:
            series = figures["growth"].get(name)
            if series is None:
                rows.append((what, label, "not reported", "", "", ""))
                continue
            rows.append((what, label, fmt(series["first"]), fmt(series["after_warm_up"]), fmt(series["last"]),
                         fmt(series["per_cycle"], 2)))
    return table(("Cycles", "Figure", "First", "After the warm-up", "Last", "Growth per cycle"), rows)


def sustained_table(run):
    s = run["sustained"]
    if "error" in s:
        return table(("Figure", "Value"), [("error", s["error"])])
    memory = s["memory"]
    generator = s["generator"]
    rows = [("Moves sent (rate achieved per second)", "%d (%s)" % (s["moves_sent"], fmt(generator["rate_achieved"], 1))),
            ("Moves the target received / the recording holds", "%d / %d" % (s["moves_received_by_target"],
                                                                          s["moves_recorded"])),
            ("Target moves missing from the recording", s["target_moves_missing_from_recording"]),
            ("Recorded moves in the order sent", fmt(s["recorded_in_sent_order"])),
            ("Hook calls", s["hook_calls"]),
            ("Esc to the recording's stop, s", fmt(s.get("stop_after_escape_s"), 1)),
            ("Recording: events / reserved room (events)", "%d / %d" % (memory["events"], memory["capacity"])),
            ("Recording: reserved bytes per event", fmt(memory["reserved_per_event"], 2)),
            ("Resident growth while recording, bytes", fmt(memory["rss_growth"])),
            ("of which the diagnostic hook timer's records (24 bytes a call), bytes",
             fmt(memory["diagnostic_timing_bytes"])),
            ("Resident growth less that buffer, per event, bytes", fmt(memory["rss_growth_less_timing_per_event"], 2))]
    return table(("Figure", "Value"), rows)


def minutes_table(run):
    s = run["sustained"]
    if "error" in s:
        return ""
    lags = s.get("hook_lag_per_minute")
    lags = {m["minute"]: m for m in lags} if isinstance(lags, list) else {}
    rows = []
    for whole, part in zip(s["hook_per_minute"]["whole_call"], s["hook_per_minute"]["recording_part"]):
        lag = lags.get(whole["minute"], {})
        rows.append((whole["minute"] + 1, whole["calls"], fmt(whole["median_us"], 1), fmt(whole["p99_us"], 1),
                     fmt(part["median_us"], 2), fmt(part["p99_us"], 2), fmt(lag.get("median_ms"), 1),
                     fmt(lag.get("p99_ms"), 1)))
    return table(("Minute", "Hook calls", "Whole call, µs median", "p99", "Recording part, µs median", "p99",
                  "Send to hook, ms median", "p99"), rows)


def _run_rows(run, keys, whose=""):
    rows = [("Run%s started" % whose, run.get("date", "n/a"), "", ""),
            ("Load average at the start of the run%s (1, 5, 15 min)" % whose,
             " / ".join(fmt(v, 1) for v in run.get("load_average_at_start", [])), "", ""),
            ("Whole Wine part%s" % whose, "", fmt(run.get("wall_s"), 0), "")]
    for key, label in (("stopping", "Stop latency"), ("long_use", "Long use"), ("sustained", "Sustained capture")):
        if key not in run or key not in keys:
            continue
        machine = run.get("machine_by_step", {}).get(key, {})
        rows.append((label, "load average %s at its start" % fmt(machine.get("load_average_at_start"), 1),
                     fmt(run[key].get("wall_s"), 0), fmt(machine.get("machine_busy_share"), 2)))
    return rows


def run_table(run, stops_run=None):
    """The run's parts, and those of the stops-only run when the stop figures come from one."""
    if stops_run is None:
        rows = _run_rows(run, ("stopping", "long_use", "sustained"))
    else:
        rows = (_run_rows(run, ("long_use", "sustained"), " with --long")
                + _run_rows(stops_run, ("stopping",), " with --stops-only"))
    return table(("Part", "When, load", "Took, s", "Busy share of the machine"), rows)


def clock_table(run):
    """How the python side's times were put on the Windows side's clock in the stop run."""
    clock = run["stopping"].get("clock", {})
    drift = clock.get("monotonic_minus_raw_us")
    rows = [("QueryPerformanceCounter (StopWatch) minus python's CLOCK_MONOTONIC_RAW, µs", fmt(clock.get("offset_us"), 1)),
            ("the round trip of that reading, which bounds its error, µs", fmt(clock.get("round_trip_us"), 1)),
            ("python's time.monotonic() minus CLOCK_MONOTONIC_RAW, ms",
             "not recorded in this run" if drift is None else fmt(drift / 1000.0, 1))]
    return table(("Clock", "Value"), rows)


TABLES = {"run": run_table, "clock": clock_table, "stops": stops_table, "steps": steps_table, "floor": floor_table,
          "long-use": long_use_table, "sustained": sustained_table, "minutes": minutes_table}
NEEDS = {"run": "date", "clock": "stopping", "stops": "stopping", "steps": "stopping", "floor": "stopping",
         "long-use": "long_use", "sustained": "sustained", "minutes": "sustained"}
# The tables a stops-only run gives when there is one.
FROM_STOPS_RUN = ("clock", "stops", "steps", "floor")
BLOCK = block_pattern("summarise_stops")


def render(run, name, stops_run=None):
    if name == "run":
        return run_table(run, stops_run)
    source = stops_run if stops_run is not None and name in FROM_STOPS_RUN else run
    if NEEDS[name] not in source:
        return "The run file has no %s figures.\n" % NEEDS[name]
    return TABLES[name](source)


def rewrite(page_text, run, stops_run=None):
    return fill_blocks(BLOCK, page_text, lambda name: render(run, name, stops_run))


def read_run(path, needs=None):
    """A run file; a clear error when it cannot be read or lacks the figures it is given for."""
    try:
        with open(path) as handle:
            run = json.load(handle)
    except (OSError, ValueError) as error:
        raise SystemExit("summarise_stops: cannot read %s: %s" % (path, error))
    if not isinstance(run, dict) or (needs and needs not in run):
        raise SystemExit("summarise_stops: %s is not a run file with %s figures" % (path, needs or "any"))
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run")
    parser.add_argument("--stops", help="a run file written with --stops-only, for the stop tables")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--write")
    group.add_argument("--check")
    args = parser.parse_args()
    run = read_run(args.run)
    stops_run = read_run(args.stops, "stopping") if args.stops else None
    if not args.write and not args.check:
        for name in TABLES:
            print("%s:\n%s" % (name, render(run, name, stops_run)))
        return 0
    path = args.write or args.check
    with open(path) as handle:
        text = handle.read()
    new = rewrite(text, run, stops_run)
    if args.check:
        return 0 if new == text else 1
    with open(path, "w") as handle:
        handle.write(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
