"""Long use: one Pelagon process (the diagnostic build) through many cycles of recording real X
moves and clicks, Esc and playing the recording to its end, then many Save and Load cycles
through the real file dialogs. After each cycle: the process's handles, GDI and USER objects,
windows and memory as it reports them itself (the stop log), and the Wine process's resident
memory and open descriptors as Linux sees them. The growth per cycle is the slope of a least
squares line over the cycles after the first few (which load what the first dialogs need).

Each recording is deleted once it has played, so the list is the same after every cycle and
any growth is something kept that should not be.
"""

import os
import time
import traceback

from wine_shared import HarnessError, MachineLoad, Pelagon, harness, note
from wine_stop_watch import (IDC_DELETE, IDC_PLAY_SELECTED, IDC_RECORD, StopLog, StopWatch, linear_fit, load_list,
                             process_memory, save_list)

WARM_UP_CYCLES = 10
# What the stop log and Linux report, each as one series over the cycles.
IN_PROCESS = ("handles", "handles_in_list", "gdi", "user", "gdi_in_table", "windows", "working_set", "private",
              "pagefile")
FROM_LINUX = ("rss_bytes", "descriptors")


def growth(samples, names, warm_up=WARM_UP_CYCLES):
    """For each series: its first and last value, and the growth per cycle (the slope of a
    least-squares line over the samples from warm_up on, by cycle number). A series the process
    does not report (-1, as Wine answers GetGuiResources) is None throughout."""
    figures = {}
    for name in names:
        points = [(s["cycle"], s[name]) for s in samples if s.get(name) is not None and s[name] >= 0]
        if not points:
            figures[name] = None
            continue
        fitted = [(c, v) for c, v in points if c >= warm_up] or points
        fit = linear_fit([c for c, _ in fitted], [v for _, v in fitted])
        figures[name] = {"first": points[0][1], "after_warm_up": fitted[0][1], "last": points[-1][1],
                         "per_cycle": fit["slope"] if fit else None, "samples": len(points)}
    return figures


def sample(cycle, pid, line):
    record = {"cycle": cycle}
    record.update(process_memory(pid))
    if line:
        record.update({name: line.get(name) for name in IN_PROCESS})
    return record


def record_and_play(watch, stop_log, main, cycle):
    """One cycle: Record, a few real moves and clicks over the target, Esc, the recording played
    to its end, and the recording deleted. Returns the play's stop-log line."""
    watch.command(main, IDC_RECORD)
    harness.wait_until(lambda: not watch.visible(main), 10, "the dialog hiding for recording %d" % cycle, step=0.005)
    x, y = 300 + (cycle * 37) % 600, 200 + (cycle * 23) % 300
    harness.xdotool("mousemove", x, y, "click", "1", "mousemove", x + 40, y + 20, "click", "3",
                    "mousemove", x + 80, y + 5, "key", "Escape")
    recorded = stop_log.wait("record", 10)
    if recorded is None:
        raise HarnessError("recording %d did not stop" % cycle)
    if recorded["events"] < 5:
        raise HarnessError("recording %d holds %d events, not the moves and clicks sent" % (cycle, recorded["events"]))
    watch.command(main, IDC_PLAY_SELECTED)
    played = stop_log.wait("play", 20)
    if played is None:
        raise HarnessError("the play of recording %d did not end" % cycle)
    watch.command(main, IDC_DELETE)
    return recorded, played


def measure_long_use(exe, target, work, cycles, file_cycles):
    pelagon = Pelagon(exe, work)
    watch = StopWatch(work)
    stop_log = StopLog()
    main = pelagon.main["hwnd"]
    list_file = os.path.join(work, "long-use.mev")
    # A few small scripts for the Save and Load cycles, each a short play.
    with open(list_file, "wb") as handle:
        handle.write(harness.mev_bytes([[(0, 500 + k, 300, 0), (5, 510 + k, 310, 0), (10, 520 + k, 305, 0)]
                                        for k in range(5)]))
    figures = {"settings": {"cycles": cycles, "file_cycles": file_cycles, "warm_up_cycles": WARM_UP_CYCLES}}
    machine = MachineLoad()
    machine.start()
    started = time.monotonic()
    play_samples, recorded_events, file_samples = [], [], []
    try:
        harness.raise_window(harness.TARGET_TITLE)
        harness.raise_window(pelagon.main)
        note("long use: %d cycles of record, Esc and play" % cycles)
        for cycle in range(cycles):
            recorded, played = record_and_play(watch, stop_log, main, cycle)
            recorded_events.append(recorded["events"])
            play_samples.append(sample(cycle, pelagon.pid, played))
            if cycle % 100 == 99:
                note("  %d cycles, resident %.1f MB" % (cycle + 1, play_samples[-1]["rss_bytes"] / 1e6))
        rows = harness.listbox(pelagon.main, harness.LIST_ID)["count"]
        figures["record_and_play"] = {"wall_s": time.monotonic() - started, "events_per_recording":
                                      [min(recorded_events), max(recorded_events)], "rows_left": rows,
                                      "growth": growth(play_samples, IN_PROCESS + FROM_LINUX)}

        note("long use: %d Save and Load cycles through the file dialogs" % file_cycles)
        file_started = time.monotonic()
        saved_file = os.path.join(work, "long-use-saved.mev")
        load_list(watch, main, list_file)
        for cycle in range(file_cycles):
            save_list(watch, main, saved_file)
            load_list(watch, main, saved_file)
            # A short play of the first script makes the process report its resources.
            watch.command(main, IDC_PLAY_SELECTED)
            played = stop_log.wait("play", 20)
            if played is None:
                raise HarnessError("the play after file cycle %d did not end" % cycle)
            file_samples.append(sample(cycle, pelagon.pid, played))
            if cycle % 50 == 49:
                note("  %d file cycles, resident %.1f MB" % (cycle + 1, file_samples[-1]["rss_bytes"] / 1e6))
        with open(saved_file, "rb") as handle, open(list_file, "rb") as original:
            same = handle.read() == original.read()
        figures["save_and_load"] = {"wall_s": time.monotonic() - file_started, "file_unchanged": same,
                                    "growth": growth(file_samples, IN_PROCESS + FROM_LINUX)}
    except Exception as error:  # noqa: BLE001 - a long run keeps what it measured
        traceback.print_exc()
        figures["error"] = "record and play cycle %d, file cycle %d: %s" % (len(play_samples), len(file_samples),
                                                                            error)
        figures.setdefault("record_and_play", {"growth": growth(play_samples, IN_PROCESS + FROM_LINUX)})
        figures.setdefault("save_and_load", {"growth": growth(file_samples, IN_PROCESS + FROM_LINUX)})
    finally:
        figures["samples"] = {"record_and_play": play_samples, "save_and_load": file_samples}
        figures["machine"] = machine.stop()
        figures["wall_s"] = time.monotonic() - started
        watch.kill()
        pelagon.kill()
    return figures
