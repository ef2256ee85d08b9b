#!/usr/bin/env python3
"""Measures Pelagon under Wine on a virtual display: replay fidelity next to xdotool and cnee,
capture of a burst of real X input, and the processor time a playback costs.

    wine_bench.py --session ENV --build DIR --diag-build DIR --out DIR [--duration S]

ENV is a session made by tests/e2e/session.py (Xvfb and a Wine prefix); DIR are cross builds
holding Pelagon.exe and the test tools, the second one configured with PELAGON_DIAGNOSTICS.
Writes OUT/results.json, OUT/table.md and OUT/replay-timing-error.svg and prints the table.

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
from wine_shared import Pelagon, harness, note, set_target_managed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--session", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--diag-build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--duration", type=float, default=60.0, help="length of the fidelity script in seconds")
    parser.add_argument("--moves", type=int, default=10000, help="moves in the capture burst")
    parser.add_argument("--clicks", type=int, default=100, help="clicks after the burst")
    args = parser.parse_args()
    if args.duration < 5:
        # Shorter mixes cannot hold the script's clicks.
        parser.error("--duration must be at least 5 seconds")

    os.environ["PELAGON_BUILD_DIR"] = os.path.abspath(args.build)
    os.environ["PELAGON_SESSION_ENV"] = os.path.abspath(args.session)
    out = os.path.abspath(args.out)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()

    events = fidelity_script(args.duration)
    long_events = long_pause_script(5000, 2)
    dense_events = dense_script(5000)
    fidelity_file = os.path.join(work, "fidelity.mev")
    with open(fidelity_file, "wb") as handle:
        handle.write(harness.mev_bytes([[e.as_mev() for e in script] for script in (events, long_events, dense_events)]))

    results = {"date": time.strftime("%Y-%m-%d %H:%M:%S %Z"), "load_average_at_start": os.getloadavg(),
               "cpus": os.cpu_count(), "duration_setting_s": args.duration}
    set_target_managed(False)
    target = harness.start_target(os.path.join(work, "target.log"), output_dir=work)
    try:
        note("timing cursor placement on fresh threads")
        results["placement"] = measure_placement()
        product = harness.pelagon_exe()
        pelagon = Pelagon(product, work)
        try:
            note("loading the scripts through the Load dialog")
            pelagon.load(fidelity_file)
            # The peers play first, with Pelagon's dialog out of the way underneath the target.
            harness.raise_window(harness.TARGET_TITLE)
            fidelity, errors, curves = measure_fidelity(pelagon, target, events, work)
            results["fidelity"] = fidelity
            results["cost"] = measure_cost(pelagon, target, long_events, dense_events, work)
        finally:
            pelagon.kill()
        diagnostic = os.path.join(os.path.abspath(args.diag_build), "Pelagon.exe")
        note("capture under load with the diagnostic build")
        harness.raise_window(harness.TARGET_TITLE)
        results["capture"] = measure_capture(diagnostic, target, work, args.moves, args.clicks)
    finally:
        target.kill()
        harness.kill_all_programs()

    results["wall_s"] = time.monotonic() - started
    results["load_average_at_end"] = os.getloadavg()
    rows = table_rows(results)
    with open(os.path.join(out, "results.json"), "w") as handle:
        json.dump(results, handle, indent=2)
    with open(os.path.join(out, "table.md"), "w") as handle:
        handle.write(markdown_table(rows))
    with open(os.path.join(out, "replay-errors.json"), "w") as handle:
        json.dump({"errors": errors, "drift": curves}, handle)
    svg_plot(errors, curves, os.path.join(out, "replay-timing-error.svg"),
             "Replay timing error per event under Wine, %s (%d events, %.0f s)"
             % (results["date"].split()[0], len(events), describe_script(events)["span_ms"] / 1000.0))
    print()
    print(text_table(rows))
    print()
    note("figures in %s, plot %s" % (os.path.join(out, "results.json"),
                                      os.path.join(out, "replay-timing-error.svg")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
