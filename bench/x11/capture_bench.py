#!/usr/bin/env python3
"""Recording on X11: `mevtool record` next to cnee, on a virtual display of each run's own.

    capture_bench.py --mevtool MEVTOOL --sender XTEST_SEND [--moves N] [--rates 1000,8000,0]
                     [--idle-seconds S] [--out FILE]

For each recorder and each rate (moves a second; 0: as fast as one connection sends them), a fresh
Xvfb, the recorder started and left idle, then one burst of N moves to distinct points sent
through XTest (tests/x11/XTestSend.cpp), then the recorder stopped (mevtool by Esc, cnee by the end
of its time). Figures per run: moves sent and recorded, how many are in order at their place,
each recorded pause's error against the sender's (the moments the sender sent them), and the
recorder's processor time while idle and over the burst and the second after it: user and
system from /proc/PID/stat (clock ticks), and the threads' run time from their schedstat (ns). The
run file is JSON, by default bench/runs/capture/capture-<UTC date-time>.json: a room of its own, since
the results page reads every .json of bench/runs/ itself as a run of the Wine part."""

import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import session  # noqa: E402
from harness import read_mev  # noqa: E402

CAPTION = "REC (Esc to stop)"
TICKS = os.sysconf("SC_CLK_TCK")


def burst_point(i):
    """Where move i of a burst goes, as XTestSend.cpp places it."""
    return (10 + i % 1200, 10 + i // 1200 * 300 + i % 7)


def cpu_ms(pid):
    """User and system time of a process so far, in ms."""
    with open("/proc/%d/stat" % pid) as handle:
        fields = handle.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line, 12 and 13 after the command's name.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS


def cpu_ns(pid):
    """The time every thread of a process has run so far, in ns (/proc/PID/task/*/schedstat):
    finer than the clock ticks of /proc/PID/stat."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as handle:
                total += int(handle.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def caption_shown(env):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True, timeout=30).stdout
    return '"%s"' % CAPTION in tree


def wait_until(condition, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(what + " did not happen in %d s" % timeout)
        time.sleep(0.05)


class MevtoolRecorder:
    name = "mevtool record"

    def __init__(self, mevtool, sender, work):
        self.mevtool, self.sender, self.work = mevtool, sender, work
        self.output = os.path.join(work, "mevtool.mev")

    def start(self, env):
        self.process = subprocess.Popen([self.mevtool, "record", self.output, "--quiet"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        # The caption shows once the server records.
        wait_until(lambda: caption_shown(env) or self.process.poll() is not None, "mevtool's caption")
        if self.process.poll() is not None:
            raise RuntimeError("mevtool record ended: " + self.process.stderr.read())

    def stop(self, env):
        subprocess.run([self.sender], input="key Escape\n", env=env, check=True, text=True, timeout=30)
        status = self.process.wait(timeout=60)
        if status != 0:
            raise RuntimeError("mevtool record ended with %d: %s" % (status, self.process.stderr.read()))
        return read_mev(self.output)[0]


class CneeRecorder:
    name = "cnee"

    def __init__(self, mevtool, seconds, work):
        self.mevtool, self.seconds, self.work = mevtool, seconds, work
        self.output = os.path.join(work, "cnee.xns")

    def start(self, env):
        self.process = subprocess.Popen(["cnee", "--record", "--mouse", "--seconds-to-record", str(self.seconds),
                                         "-o", self.output, "-e", os.path.join(self.work, "cnee.err")], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # cnee writes its settings once it records; the events follow them.
        wait_until(lambda: os.path.exists(self.output) and "device-event-range" in open(self.output).read(),
                   "cnee's start")

    def stop(self, env):
        self.process.wait(timeout=self.seconds + 60)
        imported = os.path.join(self.work, "cnee.mev")
        result = subprocess.run([self.mevtool, "import", self.output, "--format", "xns", "-o", imported],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError("the cnee recording did not import: " + result.stderr)
        scripts = read_mev(imported)
        return scripts[0] if scripts else []


def compare(recorded, sent_ns, moves):
    """The recorded moves against the sent ones: how many were recorded, how many of them are in
    order at their place (each matched to the next sent move at that place), and the error of
    each pause between two matched moves against the time between their sending."""
    recorded_moves = [event for event in recorded if event[3] == 0]
    matched, next_sent = [], 0
    for time_ms, x, y, _ in recorded_moves:
        for i in range(next_sent, moves):
            if burst_point(i) == (x, y):
                matched.append((i, time_ms))
                next_sent = i + 1
                break
    errors = [(b[1] - a[1]) - (sent_ns[b[0]] - sent_ns[a[0]]) / 1e6 for a, b in zip(matched, matched[1:])]
    magnitudes = sorted(abs(error) for error in errors)
    return {
        "moves_recorded": len(recorded_moves),
        "in_order_at_place": len(matched),
        "first_matched_is_first_sent": bool(matched) and matched[0][0] == 0,
        "last_matched_is_last_sent": bool(matched) and matched[-1][0] == moves - 1,
        "pauses_compared": len(errors),
        "pause_error_ms": {
            "mean_abs": statistics.fmean(magnitudes) if magnitudes else None,
            "p99_abs": magnitudes[int(0.99 * (len(magnitudes) - 1))] if magnitudes else None,
            "max_abs": magnitudes[-1] if magnitudes else None,
            "within_1ms": sum(1 for error in magnitudes if error <= 1.0),
        },
    }


def run_one(recorder, sender, moves, rate, idle_seconds, log):
    display, pid = session.start_xvfb(log)
    env = dict(os.environ, DISPLAY=display)
    try:
        recorder.start(env)
        time.sleep(0.5)
        idle_start = cpu_ms(recorder.process.pid), cpu_ns(recorder.process.pid)
        time.sleep(idle_seconds)
        idle = cpu_ms(recorder.process.pid) - idle_start[0], cpu_ns(recorder.process.pid) - idle_start[1]
        burst_start = cpu_ms(recorder.process.pid), cpu_ns(recorder.process.pid)
        sent = subprocess.run([sender], input="burst %d %d\n" % (moves, rate), env=env, capture_output=True,
                              text=True, check=True, timeout=300)
        sent_ns = [int(line) for line in sent.stdout.split()]
        # What the server has delivered by now reaches the recorder within this.
        time.sleep(1.0)
        burst = cpu_ms(recorder.process.pid) - burst_start[0], cpu_ns(recorder.process.pid) - burst_start[1]
        recorded = recorder.stop(env)
    finally:
        if getattr(recorder, "process", None) is not None and recorder.process.poll() is None:
            recorder.process.kill()
            recorder.process.wait()
        session.stop_pid(pid, "Xvfb", display)
    row = {"recorder": recorder.name, "rate_per_s": rate, "moves_sent": len(sent_ns),
           "sent_over_ms": (sent_ns[-1] - sent_ns[0]) / 1e6 if sent_ns else 0,
           "cpu_ms_idle_per_s": idle[0] / idle_seconds, "cpu_ms_burst": burst[0],
           "run_ms_idle_per_s": idle[1] / 1e6 / idle_seconds, "run_ms_burst": burst[1] / 1e6}
    row.update(compare(recorded, sent_ns, moves))
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mevtool", required=True)
    parser.add_argument("--sender", required=True, help="the XTestSend program of the native build")
    parser.add_argument("--moves", type=int, default=3000)
    parser.add_argument("--rates", default="1000,8000,0", help="moves a second, 0 for unpaced")
    parser.add_argument("--idle-seconds", type=float, default=5.0)
    parser.add_argument("--out")
    options = parser.parse_args()
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H%M%SZ")
    out = options.out or os.path.join(REPO, "bench", "runs", "capture", "capture-%s.json" % stamp)
    rates = [int(rate) for rate in options.rates.split(",")]
    rows = []
    with tempfile.TemporaryDirectory(prefix="capture-bench-") as work:
        log = session.StepLog(os.path.join(work, "xvfb.log"))
        for rate in rates:
            # cnee records for a fixed time: the idle part, the burst and a margin.
            burst_seconds = options.moves / rate if rate else 1.0
            seconds = int(options.idle_seconds + burst_seconds + 4)
            for recorder in (MevtoolRecorder(options.mevtool, options.sender, work),
                             CneeRecorder(options.mevtool, seconds, work)):
                row = run_one(recorder, options.sender, options.moves, rate, options.idle_seconds, log)
                print(json.dumps(row), file=sys.stderr)
                rows.append(row)
        log.file.close()
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w") as handle:
        json.dump({"started": stamp, "commit": commit, "moves": options.moves, "idle_seconds": options.idle_seconds,
                   "rows": rows}, handle, indent=1)
        handle.write("\n")
    print(out)


if __name__ == "__main__":
    main()
