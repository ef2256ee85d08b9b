#!/usr/bin/env python3
"""Measures Pelagon under Wine on a virtual display: replay fidelity next to xdotool and cnee,
capture of a burst of real X input, and the processor time a playback costs.

    wine_bench.py --session ENV --build DIR --diag-build DIR --out DIR [--duration S]
    wine_bench.py --session ENV --build DIR --diag-build DIR --out DIR --stops-only [--stop-plays N]

ENV is a session made by tests/e2e/session.py (Xvfb and a Wine prefix); DIR are cross builds
holding Pelagon.exe and the test tools, the second one configured with PELAGON_DIAGNOSTICS.
Writes OUT/results.json, OUT/table.md and OUT/replay-timing-error.svg and prints the table;
with --runs-dir, also keeps the figures in a run file of their own there (wine_run_file). The
replayers play in one of ten orders, picked by the run's number. --stops-only measures nothing but
the stop latency (plays and recordings, idle and under stress-ng) and keeps its run file in the
runs folder's stops/, where bench/summaries/summarise_stops.py --stops reads it from.

Each measurement has a module of its own beside this one: wine_fidelity (replay fidelity),
wine_capture (capture under load), wine_cost (playback cost), wine_placement (cursor placement on
a fresh thread), over wine_shared (the session, Pelagon, the target's log and the alignment);
wine_report makes the table and the plot.
"""

import argparse
import json
import os
import sys
import time

from wine_capture import measure_capture
from wine_cost import dense_script, long_pause_script, measure_cost
from wine_fidelity import describe_script, fidelity_script, measure_fidelity
from wine_placement import measure_placement
from wine_report import markdown_table, svg_plot, text_table, table_rows
from wine_run_file import (machine_facts, next_run_number, parse_order, replay_order, run_file_folder, source_facts,
                           write_run_file)
from wine_shared import ROOT, MachineLoad, Pelagon, harness, note, set_target_managed
from wine_long_use import measure_long_use
from wine_stop_report import stop_rows
from wine_stopping import measure_stopping
from wine_sustained import measure_sustained


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--session", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--diag-build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--mevtool", help="the native mevtool that plays on the display (default: none; "
                                          "needed unless --stops-only)")
    parser.add_argument("--duration", type=float, default=60.0, help="length of the fidelity script in seconds")
    parser.add_argument("--moves", type=int, default=10000, help="moves in the capture burst")
    parser.add_argument("--clicks", type=int, default=100, help="clicks after the burst")
    parser.add_argument("--runs-dir", help="keep the run's figures in a file of its own in this folder")
    parser.add_argument("--run-number", type=int,
                        help="picks the order the replayers play in (default: the runs already in --runs-dir)")
    parser.add_argument("--order", help="the order by hand, e.g. xdotool,pelagon,cnee")
    # Stop latency (wine_stopping), long use (wine_long_use), sustained capture (wine_sustained).
    parser.add_argument("--stops", action="store_true", help="measure how fast Esc stops a play and a recording")
    parser.add_argument("--long", action="store_true",
                        help="also the long measurements: the stops, long use and sustained capture (about 45 min)")
    parser.add_argument("--stops-only", action="store_true",
                        help="measure only how fast Esc stops a play and a recording, in a run file of its own")
    parser.add_argument("--stop-plays", type=int, default=200, help="plays stopped per condition")
    parser.add_argument("--stop-recordings", type=int, default=200, help="recordings stopped per condition")
    parser.add_argument("--long-cycles", type=int, default=500, help="record and play cycles of the long use")
    parser.add_argument("--file-cycles", type=int, default=200, help="Save and Load cycles of the long use")
    parser.add_argument("--sustained-seconds", type=float, default=600.0, help="length of the sustained capture")
    parser.add_argument("--sustained-rate", type=int, default=1000, help="moves a second of the sustained capture")
    args = parser.parse_args()
    if args.stops_only and args.long:
        parser.error("--stops-only measures the stops alone; --long adds them to the other measurements")
    if not args.stops_only and not args.mevtool:
        parser.error("--mevtool names the native mevtool that plays beside Pelagon")
    if args.duration < 5:
        # Shorter mixes cannot hold the script's clicks.
        parser.error("--duration must be at least 5 seconds")
    run_number = args.run_number
    if run_number is None:
        run_number = next_run_number(args.runs_dir) if args.runs_dir else 0
    try:
        order = parse_order(args.order) if args.order else replay_order(run_number)
    except ValueError as error:
        parser.error(str(error))

    os.environ["PELAGON_BUILD_DIR"] = os.path.abspath(args.build)
    os.environ["PELAGON_SESSION_ENV"] = os.path.abspath(args.session)
    out = os.path.abspath(args.out)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    started_utc = time.time()

    events = fidelity_script(args.duration)
    long_events = long_pause_script(5000, 2)
    dense_events = dense_script(5000)
    fidelity_file = os.path.join(work, "fidelity.mev")
    with open(fidelity_file, "wb") as handle:
        handle.write(harness.mev_bytes([[e.as_mev() for e in script] for script in (events, long_events, dense_events)]))

    results = {"date": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(started_utc)),
               "load_average_at_start": os.getloadavg(), "cpus": os.cpu_count(), "duration_setting_s": args.duration,
               "settings": ({"stops_only": True} if args.stops_only else
                            {"duration_s": args.duration, "moves": args.moves, "clicks": args.clicks}),
               "run_number": run_number, "replay_order": order, "machine": machine_facts(),
               "source": source_facts(ROOT), "machine_by_step": {}}
    steps = results["machine_by_step"]

    def step(name, measure, *arguments, **options):
        load = MachineLoad()
        load.start()
        try:
            return measure(*arguments, **options)
        finally:
            steps[name] = load.stop()

    set_target_managed(False)
    target = harness.start_target(os.path.join(work, "target.log"), output_dir=work)
    diagnostic = os.path.join(os.path.abspath(args.diag_build), "Pelagon.exe")
    try:
        if not args.stops_only:
            note("timing cursor placement on fresh threads; replay order %s" % ", ".join(order))
            results["placement"] = step("placement", measure_placement)
            product = harness.pelagon_exe()
            pelagon = Pelagon(product, work)
            try:
                note("loading the scripts through the Load dialog")
                pelagon.load(fidelity_file)
                mevtool_exe = os.path.join(os.path.abspath(args.build), "mevtool.exe")
                fidelity, errors, curves = step("fidelity", measure_fidelity, pelagon, target, events, work, order,
                                                args.mevtool, mevtool_exe)
                results["fidelity"] = fidelity
                results["cost"] = step("cost", measure_cost, pelagon, target, long_events, dense_events, work,
                                       order, args.mevtool, mevtool_exe)
            finally:
                pelagon.kill()
            note("capture under load with the diagnostic build")
            harness.raise_window(harness.TARGET_TITLE)
            results["capture"] = step("capture", measure_capture, diagnostic, target, work, args.moves, args.clicks)
        if args.stops or args.long or args.stops_only:
            results["stopping"], results["stopping_presses"] = step(
                "stopping", measure_stopping, diagnostic, target, work, args.stop_plays, args.stop_recordings)
        if args.long:
            results["long_use"] = step("long_use", measure_long_use, diagnostic, target, work, args.long_cycles,
                                       args.file_cycles)
            results["sustained"] = step("sustained", measure_sustained, diagnostic, target, work,
                                        args.sustained_seconds, args.sustained_rate)
    finally:
        target.kill()
        harness.kill_all_programs()

    results["wall_s"] = time.monotonic() - started
    results["load_average_at_end"] = os.getloadavg()
    rows = stop_rows(results) if args.stops_only else table_rows(results) + stop_rows(results)
    with open(os.path.join(out, "results.json"), "w") as handle:
        json.dump(results, handle, indent=2)
    with open(os.path.join(out, "table.md"), "w") as handle:
        handle.write(markdown_table(rows))
    if not args.stops_only:
        with open(os.path.join(out, "replay-errors.json"), "w") as handle:
            json.dump({"errors": errors, "drift": curves}, handle)
        svg_plot(errors, curves, os.path.join(out, "replay-timing-error.svg"),
                 "Replay timing error per event under Wine, %s (%d events, %.0f s)"
                 % (results["date"].split()[0], len(events), describe_script(events)["span_ms"] / 1000.0))
    print()
    print(text_table(rows))
    print()
    note("figures in %s" % os.path.join(out, "results.json"))
    if not args.stops_only:
        note("plot %s" % os.path.join(out, "replay-timing-error.svg"))
    if args.runs_dir:
        runs_dir = run_file_folder(args.runs_dir, stops_only=args.stops_only, with_long_parts=args.stops or args.long)
        note("this run's file: %s" % write_run_file(os.path.abspath(runs_dir), results, started_utc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
