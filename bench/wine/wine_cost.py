"""Playback cost: the processor time and wake-ups of Pelagon (and wineserver) with its dialog idle,
while a play waits out long pauses, and while it plays dense moves 1 ms apart; beside a native
1 ms sleep loop and xdotool playing the same dense moves. `mevtool play` plays the dense moves too,
natively and as mevtool.exe under Wine."""

import os
import subprocess
import sys
import time

from wine_shared import (Event, align, harness, mouse_records, note, pair_losses, park_pointer, ratio, spread,
                         wait_any_arrival, wait_arrival, xdotool_script)


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of a process, all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as handle:
        fields = handle.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def wakeups(pid):
    """Voluntary context switches of all threads of a process: how often it went to sleep."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as handle:
                for line in handle:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def wineserver_pid():
    marker = ("WINEPREFIX=" + harness.session().prefix).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                name = os.path.basename(handle.read().split(b"\0")[0].decode(errors="replace"))
            if not name.startswith("wineserver"):
                continue
            with open("/proc/%s/environ" % entry, "rb") as handle:
                if marker in handle.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


class CpuWindow:
    """Processor seconds per wall-clock second of some processes between start() and stop()."""

    def __init__(self, pids):
        self.pids = {name: pid for name, pid in pids.items() if pid}

    def start(self):
        self.wall = time.monotonic()
        self.cpu = {name: cpu_seconds(pid) for name, pid in self.pids.items()}
        self.sleeps = {name: wakeups(pid) for name, pid in self.pids.items()}

    def stop(self):
        wall = time.monotonic() - self.wall
        used = {name: cpu_seconds(pid) - self.cpu[name] for name, pid in self.pids.items()}
        slept = {name: wakeups(pid) - self.sleeps[name] for name, pid in self.pids.items()}
        figures = {"wall_s": wall}
        for name in used:
            figures[name + "_cpu_per_s"] = used[name] / wall
            # A thread that ended meanwhile takes its count along: no figure then.
            figures[name + "_wakeups_per_s"] = slept[name] / wall if slept[name] >= 0 else None
        return figures


def long_pause_script(pause_ms, pauses):
    return [Event("move", 200 + 100 * i, 300, 100 + i * pause_ms) for i in range(pauses + 1)]


def dense_script(count):
    return [Event("move", 100 + i % 1000, 200 + 5 * (i // 1000), 100 + i) for i in range(count)]


def sleep_loop_reference(seconds):
    """A native process that wakes every millisecond, as a replay wait does."""
    code = "import time\nend = time.monotonic() + %f\nwhile time.monotonic() < end:\n    time.sleep(0.001)\n" % (
        seconds + 1.0)
    process = subprocess.Popen([sys.executable, "-c", code])
    try:
        time.sleep(0.5)
        window = CpuWindow({"reference": process.pid})
        window.start()
        time.sleep(seconds)
        return window.stop()
    finally:
        process.wait()


def dense_gaps(target, events, mark):
    """How long the 1 ms pauses of the dense script lasted at the target, and how many of its
    moves the target got merged with the next one."""
    aligned = align(events, mouse_records(target.records()[mark:]))
    arrivals = aligned["arrivals"]
    gaps = [(b - a) / 1000.0 for a, b in zip(arrivals, arrivals[1:]) if a is not None and b is not None]
    arrived = [i for i, a in enumerate(arrivals) if a is not None]
    # From first to last arrival, so that merged moves do not leave their pauses out.
    mean = ((arrivals[arrived[-1]] - arrivals[arrived[0]]) / 1000.0 / (arrived[-1] - arrived[0])
            if len(arrived) > 1 else None)
    return {"gap_ms": spread(gaps), "mean_gap_ms": mean, "merged_moves": aligned["coalesced_moves"],
            "gap_pairs": pair_losses(events, arrivals)}


DENSE_WINDOW = "from the first arrival of one of the first 50 moves to the first arrival of one of the last 50"


def dense_window(target, events, mark, pids):
    """Processor time of some processes while the target gets the dense moves, the same way for
    every player: from the poll that first sees one of the first 50 moves arrive (the queue may
    merge the very first, 1 ms before the next, into it) to the poll that first sees one of the
    last 50 moves, which come while the player still exists."""
    wait_any_arrival(target, events[:50], mark, timeout=20, step=0.01)
    window = CpuWindow(pids)
    window.start()
    wait_any_arrival(target, events[-50:], mark, timeout=120, step=0.02)
    figures = window.stop()
    figures["window"] = DENSE_WINDOW
    return figures


def xdotool_dense_reference(target, events, work, server):
    path = os.path.join(work, "dense.xdo")
    with open(path, "w") as handle:
        handle.write(xdotool_script(events))
    # Pelagon's dialog, back after its own play, would take the moves it covers.
    harness.raise_window(harness.TARGET_TITLE)
    park_pointer()
    mark = len(target.records())
    process = subprocess.Popen(["xdotool", path], env=harness.session().env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = dense_window(target, events, mark, {"xdotool": process.pid, "wineserver": server})
    process.wait(timeout=60)
    time.sleep(0.3)
    figures.update(dense_gaps(target, events, mark))
    return figures


def mevtool_dense(target, events, work, server, command, name):
    """`mevtool play` (a native command, or mevtool.exe through wine) playing the dense moves; the
    process it starts is the one timed, for Wine the Windows process itself."""
    path = os.path.join(work, "dense.mev")
    with open(path, "wb") as handle:
        handle.write(harness.mev_bytes([[e.as_mev() for e in events]]))
    harness.raise_window(harness.TARGET_TITLE)
    park_pointer()
    mark = len(target.records())
    errors = os.path.join(work, "dense-%s.err" % os.path.basename(command(path)[0]))
    with open(errors, "w") as err:
        process = subprocess.Popen(command(path), env=harness.session().env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err)
    try:
        figures = dense_window(target, events, mark, {name: process.pid, "wineserver": server})
    except harness.HarnessError:
        # What the player said is the first thing to know.
        process.wait(timeout=60)
        with open(errors) as err:
            raise harness.HarnessError("%s ended with %s: %s" % (command(path)[0], process.returncode,
                                                                 err.read().strip()))
    process.wait(timeout=60)
    time.sleep(0.3)
    figures.update(dense_gaps(target, events, mark))
    return figures


def pelagon_dense(pelagon, target, events, server):
    pelagon.select_row(2)
    park_pointer()
    mark = len(target.records())
    pelagon.play_selected()
    figures = dense_window(target, events, mark, {"pelagon": pelagon.pid, "wineserver": server})
    pelagon.wait_back()
    figures.update(dense_gaps(target, events, mark))
    return figures


DENSE_PLAYERS = ("pelagon", "mevtool.exe", "mevtool", "xdotool")


def measure_cost(pelagon, target, long_events, dense_events, work, order, mevtool, mevtool_exe):
    """The dense moves are played in the order the replayers played the fidelity script."""
    server = wineserver_pid()
    figures = {}
    note("Pelagon idle, dialog shown")
    window = CpuWindow({"pelagon": pelagon.pid, "wineserver": server})
    window.start()
    time.sleep(3.0)
    figures["idle"] = window.stop()

    note("playing a script of long pauses")
    pelagon.select_row(1)
    park_pointer()
    mark = len(target.records())
    pelagon.play_selected()
    wait_arrival(target, long_events[0], mark, timeout=20, step=0.02)
    time.sleep(0.3)
    window = CpuWindow({"pelagon": pelagon.pid, "wineserver": server})
    window.start()
    time.sleep((long_events[-1].time - long_events[0].time) / 1000.0 - 0.8)
    figures["long_pauses"] = window.stop()
    wait_arrival(target, long_events[-1], mark, timeout=60)
    pelagon.wait_back()

    figures["dense_order"] = [name for name in order if name in DENSE_PLAYERS]
    for player in figures["dense_order"]:
        if player == "pelagon":
            note("playing dense moves, 1 ms apart")
            figures["dense_moves"] = pelagon_dense(pelagon, target, dense_events, server)
        elif player == "xdotool":
            note("reference: xdotool playing the dense moves")
            figures["reference_xdotool_dense"] = xdotool_dense_reference(target, dense_events, work, server)
        elif player == "mevtool":
            note("mevtool play on X11 playing the dense moves")
            figures["mevtool_dense"] = mevtool_dense(target, dense_events, work, server,
                                                     lambda path: [mevtool, "play", path, "--quiet"], "mevtool")
        else:
            note("mevtool.exe play under Wine playing the dense moves")
            figures["mevtool_exe_dense"] = mevtool_dense(
                target, dense_events, work, server,
                lambda path: ["wine", mevtool_exe, "play", harness.windows_path(path), "--quiet"], "mevtool")

    note("reference: a 1 ms sleep loop")
    figures["reference_sleep_loop"] = sleep_loop_reference(figures["long_pauses"]["wall_s"])
    figures["ratios"] = {
        "long_pauses_vs_sleep_loop": ratio(figures["long_pauses"]["pelagon_cpu_per_s"],
                                           figures["reference_sleep_loop"]["reference_cpu_per_s"]),
        "dense_moves_vs_xdotool": ratio(figures["dense_moves"]["pelagon_cpu_per_s"],
                                        figures["reference_xdotool_dense"]["xdotool_cpu_per_s"]),
        "dense_mean_gap_vs_xdotool": ratio(figures["dense_moves"]["mean_gap_ms"],
                                           figures["reference_xdotool_dense"]["mean_gap_ms"]),
        "mevtool_dense_vs_xdotool": ratio(figures["mevtool_dense"]["mevtool_cpu_per_s"],
                                          figures["reference_xdotool_dense"]["xdotool_cpu_per_s"]),
        "mevtool_exe_dense_vs_xdotool": ratio(figures["mevtool_exe_dense"]["mevtool_cpu_per_s"],
                                              figures["reference_xdotool_dense"]["xdotool_cpu_per_s"]),
    }
    return figures
