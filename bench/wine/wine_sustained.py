"""Sustained capture: real X moves at a steady 1,000 a second for minutes, recorded by the
diagnostic build over the target window. What the recording kept against what the target
received; the recording's memory (its events and reserved room as the process reports them, and
the Wine process's resident memory); and the hook's time per event minute by minute.

The moves are made through Xlib by ctypes the way xdotool's mousemove makes them (XWarpPointer),
each at its own deadline on the raw monotonic clock, because one xdotool command per move could
not keep the pace and xdotool's own sleep drifts.
"""

import ctypes
import os
import statistics
import time
import traceback

from wine_capture import hook_timing_file, read_hook_timing
from wine_shared import HarnessError, MachineLoad, Pelagon, harness, note, percentile, read_mev
from wine_stop_watch import IDC_RECORD, StopLog, StopWatch, clock_offset, process_memory, raw_clock, save_list

EVENT_BYTES = 16
# The diagnostic hook timer's record of each call: three 64-bit counters, in a vector that
# starts with room for 2^18 calls and doubles.
TIMING_BYTES = 24
TIMING_RESERVED = 1 << 18


def sustained_point(index):
    """The index-th move's point: rows 1,200 points wide over the upper screen, 600,000 points
    before one repeats, so each move is told apart by its point alone."""
    return 40 + index % 1200, 40 + (index // 1200) % 500


def timing_capacity(calls):
    """Room the diagnostic hook timer's vector holds after this many calls."""
    capacity = TIMING_RESERVED
    while capacity < calls:
        capacity *= 2
    return capacity


def per_minute(calls, frequency, column):
    """Median and 99th percentile of a hook-timing column (1 = recording part, 2 = whole call),
    in microseconds, per minute from the first call."""
    if not calls:
        return []
    start = calls[0][0]
    minutes = {}
    for call in calls:
        minutes.setdefault(int((call[0] - start) / frequency // 60), []).append(call[column] * 1e6 / frequency)
    return [{"minute": m, "calls": len(v), "median_us": statistics.median(v), "p99_us": percentile(v, 0.99)}
            for m, v in sorted(minutes.items())]


def sustained_index(point):
    x, y = point
    return (y - 40) * 1200 + (x - 40)


def in_sent_order(points):
    indices = [sustained_index(p) for p in points]
    return all(a < b for a, b in zip(indices, indices[1:]))


def missing_from(received, recorded):
    """Points the target received that the recording does not hold, and how many it holds that
    the target never received."""
    recorded_set = set(recorded)
    received_set = set(received)
    return (sum(point not in recorded_set for point in received),
            sum(point not in received_set for point in recorded))


class PointerMoves:
    """Moves the X pointer to absolute points on the session's display the way xdotool's
    mousemove does (XWarpPointer on the root window). XTest's motion event moved it relatively
    on this Xvfb."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise HarnessError("cannot open display %s" % display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def move(self, x, y):
        self.x11.XWarpPointer(self.display, 0, self.root, 0, 0, 0, 0, x, y)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def send_moves(count, rate, pid, samples):
    """count moves at rate per second, each at its deadline; samples the Wine process's memory
    every 10 seconds. Returns when each move went out (raw_clock seconds), how late (ms), and
    the wall time."""
    mover = PointerMoves(harness.session().display)
    sent_at, late_ms = [], []
    started = raw_clock()
    try:
        for index in range(count):
            deadline = started + index / rate
            now = raw_clock()
            if deadline > now:
                time.sleep(deadline - now)
            now = raw_clock()
            sent_at.append(now)
            late_ms.append((now - deadline) * 1000.0)
            mover.move(*sustained_point(index))
            if index % (10 * rate) == 0:
                samples.append(dict(process_memory(pid), at_s=now - started, moves=index))
    finally:
        mover.close()
    return sent_at, late_ms, raw_clock() - started


def hook_lag_per_minute(calls, frequency, recorded_points, sent_at_us):
    """For each minute from the first move sent: how long after a move went out Pelagon's hook
    was entered for it (ms), median, 99th percentile and maximum. Calls and recorded events pair
    up one to one when every call recorded an event; a point maps to the move that went there."""
    minutes = {}
    if not sent_at_us:
        return []
    start = sent_at_us[0]
    for call, point in zip(calls, recorded_points):
        index = sustained_index(point)
        if not 0 <= index < len(sent_at_us):
            continue
        lag_ms = (call[0] * 1e6 / frequency - sent_at_us[index]) / 1000.0
        minutes.setdefault(int((sent_at_us[index] - start) / 60e6), []).append(lag_ms)
    return [{"minute": m, "moves": len(v), "median_ms": statistics.median(v), "p99_ms": percentile(v, 0.99),
             "max_ms": max(v)} for m, v in sorted(minutes.items())]


def measure_sustained(exe, target, work, seconds, rate):
    count = int(seconds * rate)
    stale = hook_timing_file()
    if stale:
        os.remove(stale)
    pelagon = Pelagon(exe, work)
    watch = StopWatch(work)
    stop_log = StopLog()
    main = pelagon.main["hwnd"]
    machine = MachineLoad()
    machine.start()
    figures = {"settings": {"seconds": seconds, "rate": rate, "moves": count}}
    started = time.monotonic()
    try:
        harness.raise_window(harness.TARGET_TITLE)
        harness.raise_window(pelagon.main)
        harness.move_to(20, 600)
        before = process_memory(pelagon.pid)
        watch.command(main, IDC_RECORD)
        harness.wait_until(lambda: not watch.visible(main), 10, "the dialog hiding", step=0.01)
        time.sleep(0.5)
        mark = len(target.records())
        note("sustained capture: %d moves at %d a second" % (count, rate))
        samples = []
        sent_at, late_ms, wall = send_moves(count, rate, pelagon.pid, samples)
        time.sleep(2.0)
        at_end = process_memory(pelagon.pid)
        offset_us = clock_offset(watch)["offset_us"]
        sent_at_us = [t * 1e6 + offset_us for t in sent_at]
        escape_at = raw_clock()
        harness.key("Escape")
        # The Esc comes after every move still queued for the hook: when the hook falls behind,
        # the stop waits for it to catch up.
        line = stop_log.wait("record", max(120.0, seconds))
        figures["stop_after_escape_s"] = raw_clock() - escape_at
        if line is None:
            figures["error"] = "the recording did not stop within %.0f s of Esc" % max(120.0, seconds)
            figures["generator"] = {"wall_s": wall, "rate_achieved": count / wall}
            return figures
        after = process_memory(pelagon.pid)
        received = [r.screen_position for r in target.records()[mark:] if r.name == "WM_MOUSEMOVE"]
        saved = os.path.join(work, "sustained.mev")
        if os.path.exists(saved):
            os.remove(saved)
        # The timing file is written once the stop log line is: wait until it holds every call.
        harness.wait_until(lambda: hook_timing_file() and _complete(hook_timing_file()), 120,
                           "the hook timing file", step=0.5)
        save_list(watch, main, saved)
    except Exception as error:  # noqa: BLE001 - a long run keeps what it measured
        traceback.print_exc()
        figures["error"] = str(error)
        return figures
    finally:
        figures["machine"] = machine.stop()
        figures["wall_s"] = time.monotonic() - started
        watch.kill()
        pelagon.kill()

    recorded_events = read_mev(saved)[-1]
    recorded = [(x, y) for _, x, y, action in recorded_events if action == 0]
    sent = {sustained_point(i) for i in range(count)}
    received_sent = [p for p in received if p in sent]
    recorded_sent = [p for p in recorded if p in sent]
    missing, not_received = missing_from(received_sent, recorded_sent)
    frequency, calls = read_hook_timing(hook_timing_file())
    events = line["events"]
    capacity = line["capacity"]
    # Pages of reserved room nobody wrote to are not resident: what the timer's buffer adds to
    # resident memory is what it wrote.
    timing_bytes = len(calls) * TIMING_BYTES
    rss_growth = at_end["rss_bytes"] - before["rss_bytes"]
    figures.update({
        "generator": {"wall_s": wall, "rate_achieved": count / wall, "clock_offset_us": offset_us,
                      "late_ms": {"median": statistics.median(late_ms), "p99": percentile(late_ms, 0.99),
                                  "max": max(late_ms)}},
        "moves_sent": count,
        "moves_received_by_target": len(received_sent),
        "moves_recorded": len(recorded_sent),
        "target_moves_missing_from_recording": missing,
        "recorded_moves_the_target_never_received": not_received,
        "recorded_in_sent_order": in_sent_order(recorded_sent),
        "target_in_sent_order": in_sent_order(received_sent),
        "hook_calls": len(calls),
        "memory": {
            "events": events, "capacity": capacity, "event_bytes": events * EVENT_BYTES,
            "reserved_bytes": capacity * EVENT_BYTES,
            "reserved_per_event": capacity * EVENT_BYTES / events if events else None,
            "rss_before": before["rss_bytes"], "rss_at_end": at_end["rss_bytes"], "rss_after_stop": after["rss_bytes"],
            "rss_growth": rss_growth, "diagnostic_timing_bytes": timing_bytes,
            "diagnostic_timing_reserved_bytes": timing_capacity(len(calls)) * TIMING_BYTES,
            "rss_growth_less_timing_per_event": (rss_growth - timing_bytes) / events if events else None,
            "private_at_stop": line.get("private"), "samples": samples,
        },
        "hook_per_minute": {"whole_call": per_minute(calls, frequency, 2),
                            "recording_part": per_minute(calls, frequency, 1)},
    })
    if len(calls) == len(recorded_events):
        figures["hook_lag_per_minute"] = hook_lag_per_minute(calls, frequency, [(x, y) for _, x, y, _ in recorded_events],
                                                             sent_at_us)
    else:
        figures["hook_lag_per_minute"] = {"error": "%d hook calls for %d recorded events"
                                                   % (len(calls), len(recorded_events))}
    minutes = [m for m in figures["hook_per_minute"]["whole_call"] if m["calls"] >= rate * 30]
    if len(minutes) >= 2:
        figures["hook_last_to_first_minute"] = {"median": minutes[-1]["median_us"] / minutes[0]["median_us"],
                                                "p99": minutes[-1]["p99_us"] / minutes[0]["p99_us"]}
    return figures


def _complete(path):
    with open(path) as handle:
        head = handle.readline(), handle.readline()
    if not head[1].startswith("calls"):
        return False
    expected = int(head[1].split()[1])
    with open(path) as handle:
        return sum(1 for _ in handle) >= expected + 2
