"""Stop latency: plays and recordings of the diagnostic build stopped by an Esc key press (xdotool)
at a random moment, on an idle machine and with both cores kept busy by stress-ng.

The press is stamped by StopWatch's own low-level keyboard hook, installed again after Pelagon's
each time so that it is called first (the newest hook is): that is the moment the key reached
the Windows side, on the shared QueryPerformanceCounter clock. What came before it (xdotool
starting, the X server, Wine's X driver) is bracketed by python's clock around the xdotool
command and reported apart. Against that press: the last of the play's moves the target window
logged, and the steps the diagnostic build stamps (Pelagon's hook seeing Esc, the worker leaving
its loop, the dialog shown, the hooks removed).
"""

import os
import random
import signal
import subprocess
import time
import traceback

from wine_shared import HarnessError, MachineLoad, Pelagon, harness, note
from wine_stop_watch import (IDC_PLAY_SELECTED, IDC_RECORD, LogRecordTail, StopLog, StopWatch, clock_offset,
                             raw_clock, stop_spread)

ESCAPE_VK = 27
# The steps the diagnostic build stamps, as its stop log names them.
STEPS = ("esc_us", "worker_us", "handled_us", "caption_hidden_us", "shown_us", "unhooked_us")
CONDITIONS = ("idle", "load")
# The press comes this many seconds after the play's first move reached the target (or the
# recording's dialog hid), drawn uniformly.
PRESS_AFTER_S = (0.05, 1.0)
# How long Wine may take to deliver a recording's X motion after the stop.
MOTION_DRAIN_S = 60


# ---------------------------------------------------------------------------------------------
# The script a stopped play plays, and the figures


def stop_script(duration_ms, seed=13):
    """Moves only (a press cut short by Esc would leave a button held for the plays after it),
    each to a new point, with pauses from 1 to 20 ms: (time, x, y, action) tuples."""
    draw = random.Random(seed)
    events, now, index = [], 0, 0
    while now <= duration_ms:
        events.append((now, 200 + (index * 7) % 800, 150 + (index * 3) % 500, 0))
        now += draw.choice((1, 1, 2, 3, 5, 10, 20))
        index += 1
    return events


def motion_points(wait_s, index=0):
    """The points the X pointer moves through over the target during a recording: one every 5 ms
    from the start until 0.3 s after the press, then one off that path that differs from the
    previous recording's last, so that the cursor standing there tells this motion has arrived."""
    steps = int((wait_s + 0.3) / 0.005)
    return [(40 + (i * 5) % 360, 40 + (i * 3) % 200) for i in range(steps)] + [(700 + index % 2, 300)]


def stop_outcome(stop):
    """What became of one press: "stopped", "key_not_delivered" (no hook on the Windows side saw
    it: neither StopWatch's nor Pelagon's), or "missed" (the key arrived, but no stop followed:
    Pelagon's hook did not see it, the dialog did not come back, or the play ran to its end)."""
    if stop["press_us"] is None and stop["esc_us"] is None:
        return "key_not_delivered"
    if stop["esc_us"] is None or stop["shown_us"] is None or stop.get("ran_to_end"):
        return "missed"
    return "stopped"


def stop_intervals(stop):
    """The intervals of one stopped press, in microseconds from the press (StopWatch's hook, or
    Pelagon's when StopWatch's missed it)."""
    press = stop["press_us"] if stop["press_us"] is not None else stop["esc_us"]
    intervals = {"to_dialog_us": stop["shown_us"] - press, "to_hooks_removed_us": stop["unhooked_us"] - press}
    if stop["press_us"] is not None:
        intervals["hook_to_hook_us"] = stop["esc_us"] - stop["press_us"]
    if stop.get("worker_us") is not None:
        intervals["esc_to_worker_end_us"] = stop["worker_us"] - stop["esc_us"]
    # The user-interface thread's share: the end message (or stop command) reaching it after
    # the worker ended (or the hook posted it), then hiding the caption, then showing the dialog.
    if stop.get("handled_us") is not None:
        posted = stop["worker_us"] if stop.get("worker_us") is not None else stop["esc_us"]
        intervals["message_to_handler_us"] = stop["handled_us"] - posted
        if stop.get("caption_hidden_us") is not None:
            intervals["caption_hide_us"] = stop["caption_hidden_us"] - stop["handled_us"]
            intervals["dialog_show_us"] = stop["shown_us"] - stop["caption_hidden_us"]
    if "last_event_us" in stop:
        # A play whose last move came before the press had nothing left in flight: zero.
        last = stop["last_event_us"]
        intervals["to_last_event_us"] = 0 if last is None else max(0, last - press)
    if stop.get("xdotool_start_us") is not None and stop["press_us"] is not None:
        intervals["xdotool_start_to_hook_us"] = stop["press_us"] - stop["xdotool_start_us"]
    if stop.get("motion_drained_us") is not None:
        # How far behind the X pointer's motion Wine delivered input when the recording stopped.
        intervals["dialog_to_motion_drained_us"] = stop["motion_drained_us"] - stop["shown_us"]
    return intervals


def summarise_stops(stops):
    """The figures of one kind of stop under one condition."""
    outcomes = [stop_outcome(s) for s in stops]
    intervals = [stop_intervals(s) for s, outcome in zip(stops, outcomes) if outcome == "stopped"]
    names = sorted({name for item in intervals for name in item})
    return {"presses": len(stops), "stopped": outcomes.count("stopped"), "missed": outcomes.count("missed"),
            "key_not_delivered": outcomes.count("key_not_delivered"),
            "never_stopped": outcomes.count("missed") + outcomes.count("key_not_delivered"),
            "intervals": {name: stop_spread([i[name] for i in intervals if name in i]) for name in names}}


def floor_figures(floor):
    return {name: stop_spread(values) for name, values in floor.items()}


# ---------------------------------------------------------------------------------------------
# Driving the stops


class StressLoad:
    """stress-ng keeping both cores busy, started and ended by its own process id."""

    def __init__(self, cpus=2):
        self.process = subprocess.Popen(["stress-ng", "--cpu", str(cpus), "--quiet"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(2.0)
        if self.process.poll() is not None:
            raise HarnessError("stress-ng ended at once (exit %s)" % self.process.returncode)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)


def press_escape(offset_us):
    """xdotool key Escape; python's clock around it, as QueryPerformanceCounter microseconds."""
    before = raw_clock()
    code, _, err = harness.session().run(["xdotool", "key", "Escape"], timeout=30, what="xdotool key")
    after = raw_clock()
    if code != 0:
        raise HarnessError("xdotool key Escape failed: %s" % err.strip()[:300])
    return before * 1e6 + offset_us, after * 1e6 + offset_us


def escape_press(presses, after_us):
    """The first Esc key-down StopWatch stamped at or after a moment, None when none."""
    found = [t for t, vk in presses if vk == ESCAPE_VK and t >= after_us]
    return min(found) if found else None


def wait_dialog_back(watch, main, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if watch.visible(main):
            return True
        time.sleep(0.01)
    return False


def stop_one_play(watch, stop_log, tail, main, script, points, offset_us, wait_s):
    """Starts the current script, waits until its moves reach the target, presses Esc after
    wait_s seconds and collects what happened."""
    tail.read()
    tail.forget()
    watch.command(main, IDC_PLAY_SELECTED)
    try:
        harness.wait_until(lambda: any(r.name == "WM_MOUSEMOVE" and r.screen_position in points for r in tail.read()),
                           10, "the play's first move at the target", step=0.002)
    except HarnessError:
        return None
    watch.hook()
    time.sleep(wait_s)
    xdotool_start, xdotool_end = press_escape(offset_us)
    span_s = script[-1][0] / 1000.0
    line = stop_log.wait("play", span_s + 5)
    time.sleep(0.05)
    tail.read()
    moves = [r for r in tail.records if r.name == "WM_MOUSEMOVE" and r.screen_position in points]
    final = (script[-1][1], script[-1][2])
    stop = {"wait_s": wait_s, "press_us": escape_press(watch.presses(), xdotool_start - 1000),
            "xdotool_start_us": xdotool_start, "xdotool_end_us": xdotool_end,
            "last_event_us": moves[-1].time_us if moves else None,
            "ran_to_end": any(r.screen_position == final for r in moves)}
    for key in STEPS:
        stop[key] = line[key] if line else None
    if line is None and not wait_dialog_back(watch, main, 5):
        raise HarnessError("the dialog did not come back after a play and its Esc")
    return stop


def wait_motion_drained(read_cursor, last_point, timeout, now_us, step=0.05):
    """When the Windows cursor was first seen on the motion's last point (now_us() after the
    reading that saw it, so late by at most one reading), or None when it was not there within
    timeout seconds. The cursor, not the target's log, since the dialog is back by then and may
    cover the point. A reading that fails (the helper program can, on a loaded machine) is only
    one reading less."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            position = tuple(read_cursor())
        except HarnessError:
            position = None
        if position == tuple(last_point):
            return now_us()
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def stop_one_recording(watch, stop_log, main, offset_us, wait_s, motion_path, index=0):
    """Starts a recording, keeps the X pointer moving over the target, presses Esc after wait_s
    seconds and collects what happened. Returns once Wine has delivered the motion's last move:
    on a loaded machine that comes seconds after the stop, and a next recording started before
    then records this one's motion and starts while Wine's input is still busy with it. In a run
    of 2026-12-16 that did not wait, the 90th command did not hide the dialog within 10 s, and
    no input reached the target window for seconds around it."""
    watch.command(main, IDC_RECORD)
    try:
        harness.wait_until(lambda: not watch.visible(main), 10, "the dialog hiding for the recording", step=0.002)
    except HarnessError:
        return None
    watch.hook()
    points = motion_points(wait_s, index)
    with open(motion_path, "w") as handle:
        for x, y in points:
            handle.write("mousemove %d %d\nsleep 0.005\n" % (x, y))
    motion = subprocess.Popen(["xdotool", motion_path], env=harness.session().env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(wait_s)
        xdotool_start, xdotool_end = press_escape(offset_us)
        line = stop_log.wait("record", 10)
    finally:
        motion.wait(timeout=60)
    stop = {"wait_s": wait_s, "press_us": escape_press(watch.presses(), xdotool_start - 1000),
            "xdotool_start_us": xdotool_start, "xdotool_end_us": xdotool_end}
    for key in STEPS:
        stop[key] = line[key] if line else None
    stop["events"] = line["events"] if line else None
    if line is None:
        # Leave no recording running for the next press.
        harness.key("Escape")
        if not wait_dialog_back(watch, main, 5):
            raise HarnessError("the dialog did not come back after a recording and two Esc presses")
    # None when it never came: the run goes on, and the steps table counts one move fewer.
    stop["motion_drained_us"] = wait_motion_drained(harness.cursor, points[-1], MOTION_DRAIN_S,
                                                    lambda: raw_clock() * 1e6 + offset_us)
    return stop


def settle_failed_start(watch, stop_log, main, late_s=20.0, back_s=10.0):
    """After a command that did not hide the dialog in time: whether it hid later after all (then
    Esc ends what it started, and the stop log's line of that end is read past, so the next press
    finds the dialog idle and its own line). Returns the seconds it took to hide from now, or
    None when it did not."""
    started = time.monotonic()
    while time.monotonic() - started < late_s:
        if not watch.visible(main):
            hid = time.monotonic() - started
            harness.key("Escape")
            if not wait_dialog_back(watch, main, back_s):
                raise HarnessError("the dialog hid %.1f s late and did not come back after Esc" % hid)
            time.sleep(0.5)
            stop_log.new_lines()
            return hid
        time.sleep(0.01)
    return None


def measure_stopping(exe, target, work, plays, recordings, seed=5):
    """Both kinds of stop under both conditions; the figures and each stop's raw record."""
    draw = random.Random(seed)
    script = stop_script(8000)
    points = {(x, y) for _, x, y, _ in script}
    script_path = os.path.join(work, "stop-script.mev")
    with open(script_path, "wb") as handle:
        handle.write(harness.mev_bytes([script]))

    pelagon = Pelagon(exe, work)
    watch = StopWatch(work)
    stop_log = StopLog()
    figures = {"settings": {"plays": plays, "recordings": recordings, "script_ms": script[-1][0],
                            "script_events": len(script), "press_after_s": PRESS_AFTER_S, "seed": seed}}
    raw = {}
    started = time.monotonic()
    try:
        pelagon.load(script_path)
        main = pelagon.main["hwnd"]
        harness.raise_window(harness.TARGET_TITLE)
        harness.move_to(1200, 980)
        harness.raise_window(pelagon.main)
        figures["clock"] = clock_offset(watch)
        offset_us = figures["clock"]["offset_us"]
        tail = LogRecordTail(target.log_path)
        motion_path = os.path.join(work, "stop-motion.xdo")
        for kind, count in (("play", plays), ("record", recordings)):
            for condition in CONDITIONS:
                load = StressLoad() if condition == "load" else None
                machine = MachineLoad()
                machine.start()
                stops = []
                failed_starts = []
                # For each failed start, how much later than the 10 s the dialog hid, or None.
                late_hides = []
                floor = None
                try:
                    note("stopping %d %ss by Esc, %s" % (count, kind, condition))
                    for index in range(count):
                        wait_s = draw.uniform(*PRESS_AFTER_S)
                        if kind == "play":
                            stop = stop_one_play(watch, stop_log, tail, main, script, points, offset_us, wait_s)
                        else:
                            stop = stop_one_recording(watch, stop_log, main, offset_us, wait_s, motion_path, index)
                        if stop is None:
                            # The command did not start anything: no press is made, and the
                            # failure is counted and shown on a screenshot; three in a row end it.
                            failed_starts.append(index)
                            harness.screenshot(os.path.join(work, "%s-%s-start-%d.png" % (kind, condition, index)))
                            late_hides.append(settle_failed_start(watch, stop_log, main))
                            if failed_starts[-3:] == [index - 2, index - 1, index]:
                                raise HarnessError("three %ss in a row did not start" % kind)
                            continue
                        stops.append(stop)
                        # Pelagon gives the foreground back to its dialog; the next press is sent
                        # from there, as a person would.
                        time.sleep(0.05)
                    floor = watch.floor(200) if kind == "play" else None
                except Exception as error:  # noqa: BLE001 - a long run keeps what it measured
                    traceback.print_exc()
                    figures["error"] = "%s %s, press %d: %s" % (kind, condition, len(stops) + 1, error)
                finally:
                    machine_figures = machine.stop()
                    if load:
                        load.stop()
                summary = summarise_stops(stops)
                summary["failed_starts"] = failed_starts
                summary["failed_starts_hid_later_s"] = late_hides
                summary["machine"] = machine_figures
                if floor is not None:
                    summary["wine_floor"] = floor_figures(floor)
                figures["%s_%s" % (kind, condition)] = summary
                raw["%s_%s" % (kind, condition)] = stops
                note("%s %s: %d stopped, %d never; to dialog p99 %s ms"
                     % (kind, condition, summary["stopped"], summary["never_stopped"],
                        summary["intervals"].get("to_dialog_us", {}).get("p99_ms")))
                if "error" in figures:
                    return figures, raw
    finally:
        figures["wall_s"] = time.monotonic() - started
        watch.kill()
        pelagon.kill()
    return figures, raw
