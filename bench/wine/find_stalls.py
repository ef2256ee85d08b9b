"""Finds out where Pelagon's long replay errors come from: plays the fidelity script with Pelagon
right after loading it through the Open dialog, as the benchmark's first replayer does, in a fresh
Pelagon process each time, while a sampler reads every thread of the Pelagon process, the
wineserver and the X server from /proc every 2 ms (processor time, time waiting to run, and where
the kernel has the thread asleep). For each play it writes the largest errors, and for each the
threads that ran, waited to run or slept in the stretch it covers. Also a play after the dialog,
kept a minute apart from it, where asked (--settle).

Run by bench/wine/find_stalls.sh over the benchmark's builds; not part of the benchmark's
figures. Its output is kept in bench/runs/stalls/.
"""

import argparse
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_run_file import machine_facts, source_facts  # noqa: E402
from wine_shared import ROOT, Pelagon, align, harness, mouse_records, note, set_target_managed  # noqa: E402
from wine_fidelity import fidelity_script, largest_errors, replay_pelagon, timing_errors  # noqa: E402

SAMPLE_S = 0.002


def raw_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)


class Sampler(threading.Thread):
    """Samples /proc/PID/task/TID/{schedstat,wchan,comm} of some processes until stopped."""

    def __init__(self, pids):
        super().__init__(daemon=True)
        self.pids = pids
        self.samples = []  # (raw ns, pid, tid, cpu ns, runqueue ns, wchan)
        self.names = {}
        self.stopping = threading.Event()

    def tasks(self):
        found = []
        for pid in self.pids:
            try:
                for tid in os.listdir("/proc/%d/task" % pid):
                    found.append((pid, int(tid)))
            except OSError:
                continue
        return found

    def run(self):
        tasks, rescan = [], 0
        while not self.stopping.is_set():
            now = raw_ns()
            if now >= rescan:
                tasks, rescan = self.tasks(), now + 50_000_000
                for pid, tid in tasks:
                    if tid not in self.names:
                        try:
                            with open("/proc/%d/task/%d/comm" % (pid, tid)) as handle:
                                self.names[tid] = handle.read().strip()
                        except OSError:
                            pass
            for pid, tid in tasks:
                try:
                    with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as handle:
                        cpu, wait = handle.read().split()[:2]
                    with open("/proc/%d/task/%d/wchan" % (pid, tid)) as handle:
                        wchan = handle.read().strip()
                except OSError:
                    continue
                self.samples.append((now, pid, tid, int(cpu), int(wait), wchan))
            time.sleep(SAMPLE_S)

    def stop(self):
        self.stopping.set()
        self.join()


def pid_of(pattern):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                cmdline = handle.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if pattern(cmdline):
            return int(entry)
    return None


def window_report(sampler, start_ns, end_ns):
    """Per thread, over [start_ns, end_ns]: processor ms, ms waiting to run, and the sleeps seen."""
    by_tid = {}
    for stamp, pid, tid, cpu, wait, wchan in sampler.samples:
        by_tid.setdefault(tid, []).append((stamp, pid, cpu, wait, wchan))
    report = []
    for tid, rows in by_tid.items():
        before = [r for r in rows if r[0] <= start_ns]
        inside = [r for r in rows if start_ns < r[0] <= end_ns + int(SAMPLE_S * 1e9)]
        if not before or not inside:
            continue
        first, last = before[-1], inside[-1]
        cpu_ms = (last[2] - first[2]) / 1e6
        wait_ms = (last[3] - first[3]) / 1e6
        sleeps = sorted({r[4] for r in inside if r[4] not in ("0", "")})
        if cpu_ms < 0.05 and wait_ms < 0.05:
            continue
        report.append({"pid": first[1], "tid": tid, "name": sampler.names.get(tid, "?"),
                       "cpu_ms": round(cpu_ms, 3), "waiting_to_run_ms": round(wait_ms, 3), "asleep_in": sleeps})
    return sorted(report, key=lambda r: -(r["cpu_ms"] + r["waiting_to_run_ms"]))


def one_play(product, target, events, fidelity_file, work, settle_s, servers):
    pelagon = Pelagon(product, work)
    try:
        note("loading the scripts through the Load dialog")
        pelagon.load(fidelity_file)
        if settle_s:
            note("letting Pelagon settle for %d s" % settle_s)
            time.sleep(settle_s)
        sampler = Sampler([pelagon.pid] + servers)
        sampler.start()
        harness.raise_window(pelagon.main)
        records, _ = replay_pelagon(pelagon, target, events)
        sampler.stop()
    finally:
        pelagon.kill()
    aligned = align(events, mouse_records(records))
    arrivals = aligned["arrivals"]
    rows, drift = timing_errors(events, arrivals)
    worst = largest_errors(rows, count=4)
    for entry in worst:
        i = entry["event"]
        # The stretch from the event before arriving to this one arriving, in the raw clock.
        entry["stretch_threads"] = window_report(sampler, arrivals[i - 1] * 1000, arrivals[i] * 1000)
    typical = next(r for r in rows if abs(r[3]) < 0.2 and r[2] >= 16)
    i = typical[0]
    return {"settle_s": settle_s, "drift_ms": drift, "largest": worst, "samples": len(sampler.samples),
            "thread_names": {str(k): v for k, v in sampler.names.items()},
            "typical": {"event": i, "error_ms": typical[3], "pause_ms": typical[2],
                        "stretch_threads": window_report(sampler, arrivals[i - 1] * 1000, arrivals[i] * 1000)}}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--session", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--plays", type=int, default=3)
    parser.add_argument("--settle", type=int, default=0, help="also this many plays kept a minute from the dialog")
    args = parser.parse_args()
    os.environ["PELAGON_BUILD_DIR"] = os.path.abspath(args.build)
    os.environ["PELAGON_SESSION_ENV"] = os.path.abspath(args.session)
    work = os.path.join(os.path.abspath(args.out), "work")
    os.makedirs(work, exist_ok=True)
    events = fidelity_script(60.0)
    fidelity_file = os.path.join(work, "fidelity.mev")
    with open(fidelity_file, "wb") as handle:
        handle.write(harness.mev_bytes([[e.as_mev() for e in events]]))
    set_target_managed(False)
    target = harness.start_target(os.path.join(work, "target.log"), output_dir=work)
    servers = [p for p in (pid_of(lambda c: c.startswith("/usr/lib/wine/wineserver")),
                           pid_of(lambda c: c.startswith("Xvfb ") or "/Xvfb " in c)) if p]
    results = {"date": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()), "load_average_at_start": os.getloadavg(),
               "machine": machine_facts(), "source": source_facts(ROOT), "server_pids": servers, "plays": []}
    try:
        for settle in [0] * args.plays + [60] * args.settle:
            results["plays"].append(one_play(harness.pelagon_exe(), target, events, fidelity_file, work, settle,
                                             servers))
            play = results["plays"][-1]
            note("play %d: largest %s" % (len(results["plays"]),
                                          ", ".join("%.2f ms at %d" % (e["error_ms"], e["event"]) for e in play["largest"])))
    finally:
        target.kill()
        harness.kill_all_programs()
    results["load_average_at_end"] = os.getloadavg()
    path = os.path.join(os.path.abspath(args.out), "stalls.json")
    with open(path, "w") as handle:
        json.dump(results, handle, indent=1)
    note("written %s" % path)


if __name__ == "__main__":
    sys.exit(main())
