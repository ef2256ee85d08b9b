#!/usr/bin/env python3
"""Reads the position errors every kept run file of the Wine part gives as examples (the first
five of each replayer, `extra_examples`) and prints, per run file and replayer, how many of those
moves lie at the sum of two neighbouring points of the fidelity script, held to the screen: an
absolute move taken as a step from the point before. Runs made before the files counted them
(`position_errors_at_sum`) are read this way.

    extras_at_sum.py [RUN.json ...]     (default: every .json under bench/runs/)
"""

import glob
import json
import os
import re
import sys

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(BENCH, "wine"))

from wine_fidelity import fidelity_script  # noqa: E402
from wine_shared import at_sum_of  # noqa: E402

MOVE = re.compile(r"^WM_MOUSEMOVE at \((\d+), (\d+)\)$")


def sums_of(duration_s):
    points = [(e.x, e.y) for e in fidelity_script(duration_s) if e.kind == "move"]
    return {at_sum_of(before, after) for before, after in zip(points, points[1:])}


def main(argv):
    files = argv or sorted(glob.glob(os.path.join(BENCH, "runs", "**", "*.json"), recursive=True))
    totals = {}
    print("| Run file | Replayer | Position errors | Examples kept | Moves at a sum |")
    print("|---|---|---:|---:|---:|")
    for path in files:
        with open(path) as handle:
            run = json.load(handle)
        fidelity = run.get("fidelity")
        if not isinstance(fidelity, dict) or "duration_setting_s" not in run:
            continue
        sums = sums_of(run["duration_setting_s"])
        for name, figures in sorted(fidelity.items()):
            examples = figures.get("extra_examples") if isinstance(figures, dict) else None
            if not examples:
                continue
            at_sum = sum(1 for text in examples
                         if (m := MOVE.match(text)) and (int(m.group(1)), int(m.group(2))) in sums)
            kept, total = totals.get(name, (0, 0))
            totals[name] = (kept + len(examples), total + at_sum)
            print("| %s | %s | %d | %d | %d |" % (os.path.relpath(path, os.path.join(BENCH, "runs")), name,
                                                 figures.get("position_errors", 0), len(examples), at_sum))
    for name, (kept, at_sum) in sorted(totals.items()):
        print("| all | %s | | %d | %d |" % (name, kept, at_sum))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
