#!/usr/bin/env python3
"""Replay on X11 without Wine: the native `mevtool play` next to xdotool, each playing the Wine
benchmark's fidelity script into a plain X client (bench/x11/MotionStamp.cpp) on an Xvfb of the
run's own, in turns, so that the path from the X server to the target holds no Wine.

    replay_bench.py --mevtool MEVTOOL --stamp MOTION_STAMP [--rounds N] [--duration S] [--out FILE]

Each round plays mevtool and xdotool once, the first of them alternating between rounds, from the
pointer parked as the Wine part parks it. The target's lines are lined up with the script and
timed as the Wine part times its target's messages (`align`, `fidelity_figures`). The run file is
JSON, by default bench/runs/x11-replay/x11-replay-<UTC date-time>.json."""

import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "bench", "wine"))
from wine_fidelity import fidelity_figures, fidelity_script, one_script_mev  # noqa: E402
from wine_run_file import machine_facts, source_facts  # noqa: E402
from wine_shared import MESSAGES, PARK, xdotool_script  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import session  # noqa: E402

KINDS = {"move": "move", "ldown": "ldown", "lup": "lup", "rdown": "rdown", "rup": "rup"}


def records_of(lines):
    """The target's lines as the records align() reads: the message a Windows target would have
    logged, the point, and the time in microseconds."""
    records = []
    for line in lines:
        kind, x, y, ns = line.split()
        if kind in KINDS:
            records.append(SimpleNamespace(name=MESSAGES[kind], screen_position=(int(x), int(y)),
                                           time_us=int(ns) / 1000.0))
    return records


class Stamp:
    def __init__(self, exe, env, log_path):
        self.log_path = log_path
        self.handle = open(log_path, "w")
        self.process = subprocess.Popen([exe], env=env, stdout=self.handle, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while "READY" not in self.text():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("motion_stamp did not start: %s" % self.text())
            time.sleep(0.05)

    def text(self):
        with open(self.log_path) as handle:
            return handle.read()

    def lines(self):
        return [line for line in self.text().splitlines()[1:] if line.strip()]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.handle.close()


def play(name, command, env, stamp, events):
    subprocess.run(["xdotool", "mousemove", str(PARK[0]), str(PARK[1])], env=env, check=True)
    time.sleep(0.3)
    mark = len(stamp.lines())
    started = time.monotonic()
    span = (events[-1].time - events[0].time) / 1000.0
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=span * 3 + 60)
    if done.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (name, done.returncode, done.stderr.decode()[:300]))
    time.sleep(0.5)
    figures, rows, _ = fidelity_figures(events, records_of(stamp.lines()[mark:]))
    figures["wall_s"] = time.monotonic() - started
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mevtool", required=True)
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--duration", type=float, default=60.0)
    parser.add_argument("--out")
    args = parser.parse_args()
    started = datetime.datetime.now(datetime.timezone.utc)
    out = args.out or os.path.join(REPO, "bench", "runs", "x11-replay",
                                   "x11-replay-%s.json" % started.strftime("%Y-%m-%dT%H%M%SZ"))
    events = fidelity_script(args.duration)
    results = {"date": started.strftime("%Y-%m-%d %H:%M:%S UTC"), "load_average_at_start": os.getloadavg(),
               "machine": machine_facts(), "source": source_facts(REPO), "rounds": []}
    with tempfile.TemporaryDirectory(prefix="pelagon-x11-replay-") as work:
        log = session.StepLog(os.path.join(work, "xvfb.log"))
        display, xvfb_pid = session.start_xvfb(log)
        try:
            env = dict(os.environ, DISPLAY=display)
            mev = os.path.join(work, "fidelity.mev")
            with open(mev, "wb") as handle:
                handle.write(one_script_mev(events))
            xdo = os.path.join(work, "fidelity.xdo")
            with open(xdo, "w") as handle:
                handle.write(xdotool_script(events))
            commands = {"mevtool": [args.mevtool, "play", mev, "--quiet"], "xdotool": ["xdotool", xdo]}
            stamp = Stamp(args.stamp, env, os.path.join(work, "stamp.log"))
            try:
                for round_number in range(args.rounds):
                    order = ["mevtool", "xdotool"] if round_number % 2 == 0 else ["xdotool", "mevtool"]
                    played = {"order": order}
                    for name in order:
                        print("[x11 replay] round %d: %s" % (round_number + 1, name), flush=True)
                        played[name] = play(name, commands[name], env, stamp, events)
                    results["rounds"].append(played)
            finally:
                stamp.stop()
        finally:
            session.stop_pid(xvfb_pid, "Xvfb", display)
            log.file.close()
    results["load_average_at_end"] = os.getloadavg()
    for name in ("mevtool", "xdotool"):
        rounds = [r[name] for r in results["rounds"]]
        print("%-8s median %s  p99 %s  max %s  drift %s  position errors %s" % (
            name, " ".join("%.3f" % r["error_ms"]["median"] for r in rounds),
            " ".join("%.3f" % r["error_ms"]["p99"] for r in rounds),
            " ".join("%.2f" % r["error_ms"]["max"] for r in rounds),
            " ".join("%.1f" % r["drift_ms"] for r in rounds),
            " ".join("%d" % r["position_errors"] for r in rounds)))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as handle:
        json.dump(results, handle, indent=1)
    print("[x11 replay] run file %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
