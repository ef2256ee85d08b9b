#!/usr/bin/env python3
"""Measures Pelagon under Wine on a virtual display: replay fidelity next to xdotool and cnee,
capture of a burst of real X input, and the processor time a playback costs.

    wine_bench.py --session ENV --build DIR --diag-build DIR --out DIR [--duration S]

ENV is a session made by tests/e2e/session.py (Xvfb and a Wine prefix); DIR are cross builds
holding Pelagon.exe and the test tools, the second one configured with PELAGON_DIAGNOSTICS.
Writes OUT/results.json, OUT/table.md and OUT/replay-timing-error.svg and prints the table.

Every time comes from the same clock: TargetWindow stamps each mouse message it receives with
QueryPerformanceCounter, which all Wine processes share and which runs on the host's monotonic
clock, so python's time.monotonic() reads the same time line.

Sections: the fidelity script; replaying it (Pelagon, xdotool, cnee) and lining the target's log
up with it; capture under load; playback cost; the table, the figures file and the plot.
"""

import argparse
import json
import os
import random
import statistics
import struct
import subprocess
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from harness import HarnessError, LIST_ID, LOADED, MAIN_TITLE, MESSAGE_TEXT_ID, NAME_BOX_ID, SAVED  # noqa: E402

# Input stays above this line: the click-through caption sits at the bottom of the screen.
SAFE_AREA = (40, 40, 1240, 860)

ACTIONS = {"move": 0, "ldown": 2, "lup": 4, "rdown": 8, "rup": 16}
MESSAGES = {"move": "WM_MOUSEMOVE", "ldown": "WM_LBUTTONDOWN", "lup": "WM_LBUTTONUP",
            "rdown": "WM_RBUTTONDOWN", "rup": "WM_RBUTTONUP"}
BUTTON_MESSAGES = {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_RBUTTONDOWN", "WM_RBUTTONUP"}
MOUSE_MESSAGES = {"WM_MOUSEMOVE"} | BUTTON_MESSAGES


def note(text):
    print("[bench %s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)


# ---------------------------------------------------------------------------------------------
# Figures


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    if not ordered:
        return None
    rank = max(1, int(-(-fraction * len(ordered) // 1)))
    return ordered[min(rank, len(ordered)) - 1]


def spread(values):
    """median, 99th percentile and maximum of a list, None when empty."""
    if not values:
        return {"median": None, "p99": None, "max": None, "count": 0}
    return {"median": statistics.median(values), "p99": percentile(values, 0.99), "max": max(values),
            "count": len(values)}


def abs_or_none(value):
    return None if value is None else abs(value)


def ratio(value, reference):
    if value is None or reference is None:
        return None
    if reference == 0:
        return None if value != 0 else 1.0
    return value / reference


# ---------------------------------------------------------------------------------------------
# .mev files


def read_mev(path):
    with open(path, "rb") as handle:
        data = handle.read()
    count, = struct.unpack_from("<I", data, 0)
    offset = 4
    scripts = []
    for _ in range(count):
        events, = struct.unpack_from("<I", data, offset)
        offset += 4
        scripts.append([struct.unpack_from("<iiii", data, offset + 16 * i) for i in range(events)])
        offset += 16 * events
    return scripts


# ---------------------------------------------------------------------------------------------
# The fidelity script


class Event:
    def __init__(self, kind, x, y, time_ms):
        self.kind = kind
        self.x = x
        self.y = y
        self.time = time_ms

    def as_mev(self):
        return (self.time, self.x, self.y, ACTIONS[self.kind])


def pause_mix(duration_s):
    """How many pauses of each length (ms) go into a script of about duration_s seconds: the
    same mix as a 60 s script, scaled."""
    base = {0: 200, 1: 300, 5: 300, 16: 250, 50: 200, 250: 80, 1000: 24}
    scale = duration_s / 60.0
    return {gap: max(4, int(round(count * scale))) for gap, count in base.items()}


def fidelity_script(duration_s, seed=7):
    """Moves to fresh points and left or right clicks (press, release) at the point reached.
    Each event gives the target exactly one message: no move goes where the cursor already is,
    and no click needs a move. Pauses of 0 ms fall on button events only, since two moves in the
    same millisecond may reach a window as one."""
    rng = random.Random(seed)
    mix = pause_mix(duration_s)
    zeros = mix.pop(0)
    gaps = [gap for gap, count in mix.items() for _ in range(count)]
    rng.shuffle(gaps)
    clicks = (zeros + 1) // 2 + 25
    button_slots = 2 * clicks
    # Pauses before button events: every 0 ms one, the rest drawn from the pool.
    button_gaps = [0] * zeros + [gaps.pop() for _ in range(button_slots - zeros)]
    rng.shuffle(button_gaps)
    units = ["click"] * clicks + ["move"] * (len(gaps) - clicks)
    rng.shuffle(units)

    used = set()
    last = None

    def fresh_point():
        while True:
            point = (rng.randint(SAFE_AREA[0], SAFE_AREA[2]), rng.randint(SAFE_AREA[1], SAFE_AREA[3]))
            if point not in used and (last is None or abs(point[0] - last[0]) + abs(point[1] - last[1]) > 10):
                used.add(point)
                return point

    events = []
    now = 100
    last = fresh_point()
    events.append(Event("move", last[0], last[1], now))
    for unit in units:
        now += gaps.pop()
        last = fresh_point()
        events.append(Event("move", last[0], last[1], now))
        if unit == "click":
            side = "r" if rng.random() < 0.3 else "l"
            for kind in (side + "down", side + "up"):
                now += button_gaps.pop()
                events.append(Event(kind, last[0], last[1], now))
    return events


def describe_script(events):
    gaps = [b.time - a.time for a, b in zip(events, events[1:])]
    return {"events": len(events), "moves": sum(e.kind == "move" for e in events),
            "buttons": sum(e.kind != "move" for e in events), "span_ms": events[-1].time - events[0].time,
            "pauses": {str(gap): gaps.count(gap) for gap in sorted(set(gaps))}}


# ---------------------------------------------------------------------------------------------
# Lining a target log up with a script


def align(events, records, look_ahead=200):
    """Pairs each event with the target message it caused. Records are the target's mouse
    messages in order. A move that never showed on its own was merged into a later one
    (coalesced); a button event with no message is lost; a message that matches no event is
    extra, unless it is a move to where the cursor already was (a repeat)."""
    def matches(event, record):
        return record.name == MESSAGES[event.kind] and record.screen_position == (event.x, event.y)

    start = next((j for j, r in enumerate(records) if matches(events[0], r)), None)
    result = {"arrivals": [None] * len(events), "coalesced_moves": 0, "lost_buttons": 0, "extra": [],
              "repeats": 0, "started": start is not None}
    if start is None:
        return result
    arrivals = result["arrivals"]
    i, j = 0, start
    last_point = None
    while i < len(events) and j < len(records):
        event, record = events[i], records[j]
        if matches(event, record):
            arrivals[i] = record.time_us
            last_point = (event.x, event.y)
            i += 1
            j += 1
            continue
        later = next((k for k in range(i + 1, min(len(events), i + look_ahead)) if matches(events[k], record)), None)
        if later is not None:
            for skipped in events[i:later]:
                if skipped.kind == "move":
                    result["coalesced_moves"] += 1
                else:
                    result["lost_buttons"] += 1
            i = later
            continue
        if record.name == "WM_MOUSEMOVE" and record.screen_position == last_point:
            result["repeats"] += 1
        elif event.kind != "move" and record.name == MESSAGES[event.kind]:
            # The right button message at the wrong place: it arrived, misplaced.
            arrivals[i] = record.time_us
            result["extra"].append("%s at %s instead of %s" % (record.name, record.screen_position,
                                                                (event.x, event.y)))
            last_point = record.screen_position
            i += 1
        else:
            result["extra"].append("%s at %s" % (record.name, record.screen_position))
        j += 1
    for event in events[i:]:
        if event.kind == "move":
            result["coalesced_moves"] += 1
        else:
            result["lost_buttons"] += 1
    return result


def timing_errors(events, arrivals):
    """Per event: (index, scheduled ms from the first event, recorded pause, error in ms) for each
    event whose predecessor arrived too; and the drift at the last event that arrived."""
    rows = []
    first = next(i for i, a in enumerate(arrivals) if a is not None)
    previous = first
    for i in range(first + 1, len(events)):
        if arrivals[i] is None:
            continue
        if previous == i - 1:
            pause = events[i].time - events[i - 1].time
            error = (arrivals[i] - arrivals[i - 1]) / 1000.0 - pause
            rows.append((i, events[i].time - events[first].time, pause, error))
        previous = i
    last = max(i for i, a in enumerate(arrivals) if a is not None)
    drift = (arrivals[last] - arrivals[first]) / 1000.0 - (events[last].time - events[first].time)
    return rows, drift


def drift_curve(events, arrivals):
    first = next(i for i, a in enumerate(arrivals) if a is not None)
    return [((events[i].time - events[first].time) / 1000.0,
             (arrivals[i] - arrivals[first]) / 1000.0 - (events[i].time - events[first].time))
            for i in range(first, len(events)) if arrivals[i] is not None]


def fidelity_figures(events, records):
    aligned = align(events, records)
    if not aligned["started"]:
        return {"error": "the first event never reached the target"}, [], []
    rows, drift = timing_errors(events, aligned["arrivals"])
    absolute = [abs(r[3]) for r in rows]
    by_pause = {}
    for _, _, pause, error in rows:
        by_pause.setdefault(pause, []).append(abs(error))
    figures = {
        "arrived": sum(a is not None for a in aligned["arrivals"]),
        "events": len(events),
        "coalesced_moves": aligned["coalesced_moves"],
        "lost_buttons": aligned["lost_buttons"],
        "position_errors": len(aligned["extra"]),
        "extra_examples": aligned["extra"][:5],
        "repeated_moves": aligned["repeats"],
        "error_ms": spread(absolute),
        # The first pause of a play stands apart: see RESULTS.md.
        "first_pause_error_ms": rows[0][3] if rows and rows[0][0] == 1 else None,
        "error_ms_after_first_pause": spread(absolute[1:] if rows and rows[0][0] == 1 else absolute),
        "mean_signed_error_ms": statistics.mean([r[3] for r in rows]) if rows else None,
        "drift_ms": drift,
        "median_error_by_pause_ms": {str(p): statistics.median(v) for p, v in sorted(by_pause.items())},
        "p99_error_by_pause_ms": {str(p): percentile(v, 0.99) for p, v in sorted(by_pause.items())},
    }
    return figures, rows, drift_curve(events, aligned["arrivals"])


# ---------------------------------------------------------------------------------------------
# Driving Pelagon


class Pelagon:
    """A running Pelagon and the steps a person takes in it."""

    def __init__(self, exe, output_dir):
        os.environ["PELAGON_EXE"] = exe
        self.program = harness.start_pelagon(output_dir=output_dir)
        self.main = harness.wait_until(harness.main_dialog, 60, "Pelagon's main dialog", step=0.1)

    def state(self):
        for window in harness.windows():
            if window["hwnd"] == self.main["hwnd"]:
                return window
        return None

    def wait_back(self, timeout=30):
        def back():
            state = self.state()
            return state if state and state["visible"] and state["enabled"] else None
        return harness.wait_until(back, timeout, "the main dialog coming back", step=0.2)

    def wait_hidden(self, timeout=10):
        return harness.wait_until(lambda: not (self.state() or {"visible": False})["visible"], timeout,
                                  "the main dialog hiding", step=0.05)

    def boxes(self):
        return [w for w in harness.find_windows(title=MAIN_TITLE, cls="#32770") if w["owner"] == self.main["hwnd"]]

    def confirm_message(self, timeout=20):
        """Reads the message box that reports an outcome and closes it with OK."""
        box = harness.wait_until(lambda: (self.boxes() or [None])[0], timeout, "a message box", step=0.1)
        texts = [c["text"] for c in harness.children(box) if c["id"] == MESSAGE_TEXT_ID]
        harness.click_control(box, text="OK")
        harness.wait_until(lambda: not any(w["hwnd"] == box["hwnd"] for w in self.boxes()), 10, "the message box closing",
                           step=0.1)
        return texts[0] if texts else ""

    def choose_file(self, button, title, path):
        harness.click_control(self.main, text=button)
        dialog = harness.wait_window(title, timeout=20)
        name_box = harness.find_control(dialog, control_id=NAME_BOX_ID)
        harness.raise_window(dialog)
        harness.click_at(*harness.centre(name_box["rect"]))
        harness.key("End", "shift+Home")
        harness.type_text(harness.windows_path(path), delay_ms=8)
        harness.key("Return")
        harness.wait_window_gone(title, timeout=20)
        message = self.confirm_message()
        self.wait_back()
        return message

    def load(self, path):
        message = self.choose_file("Load", "Open", path)
        if message != LOADED:
            raise HarnessError("loading %s said %r" % (path, message))

    def save(self, path):
        message = self.choose_file("Save", "Save", path)
        if message != SAVED:
            raise HarnessError("saving %s said %r" % (path, message))

    def select_row(self, row):
        """Makes a row current the way a person does: a click on the first row, then Down."""
        list_box = harness.find_control(self.main, control_id=LIST_ID)
        harness.raise_window(self.main)
        harness.click_at(list_box["rect"][0] + 20, list_box["rect"][1] + 5)
        if row:
            harness.key(*["Down"] * row)
        state = harness.listbox(self.main, LIST_ID)
        if state["cursel"] != row:
            raise HarnessError("row %d is not selected: %r" % (row, state))

    def press(self, text):
        harness.click_control(self.main, text=text)

    @property
    def pid(self):
        return self.program.pid

    def kill(self):
        self.program.kill()


# ---------------------------------------------------------------------------------------------
# Processor time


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


# ---------------------------------------------------------------------------------------------
# Replayers


def xdotool_script(events):
    """One xdotool command file: the events with `sleep` steps for the pauses, each pause counted
    from the previous command as Pelagon counts it from the previous event."""
    lines = []
    for previous, event in zip([None] + events, events):
        if previous is not None and event.time > previous.time:
            lines.append("sleep %.3f" % ((event.time - previous.time) / 1000.0))
        lines.append({"move": "mousemove %d %d" % (event.x, event.y), "ldown": "mousedown 1", "lup": "mouseup 1",
                      "rdown": "mousedown 3", "rup": "mouseup 3"}[event.kind])
    return "\n".join(lines) + "\n"


def cnee_session(events):
    """cnee's session lines: MotionNotify (6) at a point, ButtonPress (4) and ButtonRelease (5)
    of a button, each with the recorded server time in ms."""
    # cnee reads the first line as the start of its time line and does not replay it: a move to
    # the parking corner goes first.
    lines = ["0,6,%d,%d,0,0,0,%d" % (PARK[0], PARK[1], events[0].time - 100)]
    for event in events:
        if event.kind == "move":
            lines.append("0,6,%d,%d,0,0,0,%d" % (event.x, event.y, event.time))
        else:
            button = 1 if event.kind[0] == "l" else 3
            lines.append("0,%d,0,0,%d,0,0,%d" % (4 if event.kind.endswith("down") else 5, button, event.time))
    return "\n".join(lines) + "\n"


def run_peer(command, timeout):
    started = time.monotonic()
    code, out, err = harness.session().run(command, timeout=timeout, what=command[0])
    return code, out, " ".join(err.split()), time.monotonic() - started


PARK = (10, 1000)


def park_pointer():
    """Puts the X pointer on a corner of the target away from every scripted point."""
    harness.move_to(*PARK)


def replay_peer(target, events, path, text, command):
    """Writes a peer's input file, plays it from the parked pointer and returns the target's
    messages meanwhile, or None and why it failed."""
    with open(path, "w") as handle:
        handle.write(text)
    park_pointer()
    time.sleep(0.3)
    mark = len(target.records())
    span = (events[-1].time - events[0].time) / 1000.0
    code, _, err, _ = run_peer(command, timeout=span * 3 + 60)
    if code != 0:
        return None, "%s exited with %d: %s" % (command[0], code, err.strip()[:300])
    time.sleep(0.5)
    return target.records()[mark:], None


def replay_xdotool(target, events, work):
    path = os.path.join(work, "fidelity.xdo")
    return replay_peer(target, events, path, xdotool_script(events), ["xdotool", path])


def replay_cnee(target, events, work):
    path = os.path.join(work, "fidelity.xns")
    # Without --force-core-replay cnee 3.19 reads core events as XInput master events and skips
    # them; -ns turns off its synchronisation with recorded protocol data, which a hand-written
    # session does not have.
    # Its option parser takes the argument after -fn for a value of its own, so -fn goes last.
    command = ["cnee", "--replay", "-f", path, "-ns", "--force-core-replay", "-e", os.path.join(work, "cnee.err"), "-fn"]
    return replay_peer(target, events, path, cnee_session(events), command)


def wait_arrival(target, event, mark, timeout, step=0.2):
    """Waits until the target logged the message of an event after mark; reads only the log."""
    name = MESSAGES[event.kind]

    def arrived():
        for record in target.records()[mark:]:
            if record.name == name and record.screen_position == (event.x, event.y):
                return record
        return None
    return harness.wait_until(arrived, timeout, "%s at %d,%d" % (name, event.x, event.y), step=step)


def replay_pelagon(pelagon, target, events):
    """Plays the current script with "Selected Script"; nothing polls Windows meanwhile."""
    park_pointer()
    time.sleep(0.3)
    mark = len(target.records())
    pelagon.press("Selected Script")
    span = (events[-1].time - events[0].time) / 1000.0
    time.sleep(span * 0.95)
    wait_arrival(target, events[-1], mark, timeout=span + 60)
    time.sleep(0.5)
    pelagon.wait_back()
    return target.records()[mark:]


def mouse_records(records):
    return [r for r in records if r.name in MOUSE_MESSAGES]


# ---------------------------------------------------------------------------------------------
# Replay fidelity


def measure_fidelity(pelagon, target, events, work):
    """The peers play over the target raised above Pelagon's dialog; Pelagon's own play starts
    from its dialog, which it hides."""
    errors, curves, peers = {}, {}, {}
    for name, replay in (("xdotool", replay_xdotool), ("cnee", replay_cnee)):
        note("replaying the fidelity script with %s" % name)
        records, failure = replay(target, events, work)
        if failure:
            peers[name] = {"error": failure}
            note(failure)
            continue
        figures, rows, curve = fidelity_figures(events, mouse_records(records))
        peers[name] = figures
        errors[name], curves[name] = rows, curve
    note("replaying the fidelity script with Pelagon")
    harness.raise_window(pelagon.main)
    records = replay_pelagon(pelagon, target, events)
    figures, rows, curve = fidelity_figures(events, mouse_records(records))
    errors = {"pelagon": rows, **errors}
    curves = {"pelagon": curve, **curves}
    results = {"script": describe_script(events), "pelagon": figures, **peers, "ratios": {}}
    for peer in ("xdotool", "cnee"):
        theirs = results.get(peer, {})
        if "error_ms" not in theirs or "error_ms" not in figures:
            continue
        results["ratios"][peer] = {
            "median": ratio(figures["error_ms"]["median"], theirs["error_ms"]["median"]),
            "p99": ratio(figures["error_ms"]["p99"], theirs["error_ms"]["p99"]),
            "max": ratio(figures["error_ms"]["max"], theirs["error_ms"]["max"]),
            "drift": ratio(abs(figures["drift_ms"]), abs(theirs["drift_ms"])),
        }
    return results, errors, curves


# ---------------------------------------------------------------------------------------------
# Capture under load


def burst_points(count):
    """Distinct points along rows of the upper screen, one pixel apart."""
    return [(60 + i % 1000, 80 + 6 * (i // 1000)) for i in range(count)]


def click_points(count):
    return [(80 + 11 * (i % 100), 400 + 40 * (i // 100)) for i in range(count)]


def is_subsequence(part, whole):
    iterator = iter(whole)
    return all(any(item == other for other in iterator) for item in part)


def hook_timing_file():
    root = harness.session().prefix
    for folder, _, files in os.walk(os.path.join(root, "drive_c", "users")):
        if "pelagon-hook-timing.txt" in files:
            return os.path.join(folder, "pelagon-hook-timing.txt")
    return None


def read_hook_timing(path):
    with open(path) as handle:
        lines = handle.read().split("\n")
    frequency = int(lines[0].split()[1])
    calls = [tuple(int(v) for v in line.split()) for line in lines[2:] if line.strip()]
    return frequency, calls


def measure_capture(exe, target, work, moves, clicks):
    for stale in filter(None, [hook_timing_file()]):
        os.remove(stale)
    pelagon = Pelagon(exe, work)
    try:
        points = burst_points(moves)
        click_at = click_points(clicks)
        script = ["mousemove %d %d" % point for point in points]
        sent_buttons = []
        for index, (x, y) in enumerate(click_at):
            button, prefix = (1, "WM_LBUTTON") if index % 2 == 0 else (3, "WM_RBUTTON")
            script += ["mousemove %d %d" % (x, y), "mousedown %d" % button, "mouseup %d" % button]
            sent_buttons += [(prefix + "DOWN", x, y), (prefix + "UP", x, y)]
        sent_moves = points + click_at
        path = os.path.join(work, "burst.xdo")
        with open(path, "w") as handle:
            handle.write("\n".join(script) + "\n")

        # The same burst with nothing recording shows what X and Wine pass on by themselves. The
        # target goes over the dialog first, so that no click lands on a button of it.
        harness.raise_window(harness.TARGET_TITLE)
        harness.move_to(20, 990)
        control_mark = len(target.records())
        note("the same burst with nothing recording")
        code, _, err, control_wall = run_peer(["xdotool", path], timeout=300)
        if code != 0:
            raise HarnessError("xdotool burst failed: %s" % err.strip()[:300])
        time.sleep(1.5)
        control = [r.screen_position for r in target.records()[control_mark:]
                   if r.name == "WM_MOUSEMOVE" and r.screen_position in set(sent_moves)]

        harness.move_to(20, 990)
        pelagon.press("Record new Mouse script")
        pelagon.wait_hidden()
        time.sleep(0.5)
        mark = len(target.records())
        note("sending %d moves and %d clicks as fast as xdotool goes" % (moves, clicks))
        code, _, err, wall = run_peer(["xdotool", path], timeout=300)
        if code != 0:
            raise HarnessError("xdotool burst failed: %s" % err.strip()[:300])
        last = sent_moves[-1]
        harness.wait_until(lambda: any(r.name == sent_buttons[-1][0] and r.screen_position == last
                                       for r in target.records()[mark:]), 60, "the last click reaching the target", step=0.2)
        time.sleep(1.0)
        received = target.records()[mark:]
        harness.key("Escape")
        pelagon.wait_back()
        saved = os.path.join(work, "captured.mev")
        if os.path.exists(saved):
            os.remove(saved)
        pelagon.save(saved)
    finally:
        pelagon.kill()

    recorded = read_mev(saved)[-1]
    recorded_moves = [(x, y) for _, x, y, action in recorded if action == 0]
    names = {2: "WM_LBUTTONDOWN", 4: "WM_LBUTTONUP", 8: "WM_RBUTTONDOWN", 16: "WM_RBUTTONUP"}
    recorded_buttons = [(names[action], x, y) for _, x, y, action in recorded if action in names]
    sent_set = set(sent_moves)
    # Moves before the burst (the pointer reaching its start) are not part of it.
    first_sent = next((k for k, point in enumerate(recorded_moves) if point in sent_set), len(recorded_moves))
    burst_moves = recorded_moves[first_sent:]
    target_moves = [r.screen_position for r in received if r.name == "WM_MOUSEMOVE" and r.screen_position in sent_set]
    target_buttons = [(r.name,) + r.screen_position for r in received if r.name in BUTTON_MESSAGES]
    recorded_set = set(burst_moves)

    figures = {
        "moves_sent": len(sent_moves),
        "buttons_sent": len(sent_buttons),
        "generator_wall_s": wall,
        "generator_us_per_event": wall * 1e6 / (len(sent_moves) + len(sent_buttons)),
        "moves_recorded": len(burst_moves),
        "moves_received_by_target": len(target_moves),
        "buttons_recorded": len(recorded_buttons),
        "buttons_received_by_target": len(target_buttons),
        "foreign_moves_recorded": sum(point not in sent_set for point in burst_moves),
        "recorded_moves_in_sent_order": is_subsequence(burst_moves, sent_moves),
        "target_moves_missing_from_recording": sum(point not in recorded_set for point in target_moves),
        "recorded_moves_equal_target_moves": burst_moves == target_moves,
        "moves_received_without_recording": len(control),
        "generator_wall_without_recording_s": control_wall,
        "recorded_buttons_equal_sent": recorded_buttons == sent_buttons,
        "target_buttons_equal_sent": target_buttons == sent_buttons,
        "times_never_decrease": all(a[0] <= b[0] for a, b in zip(recorded, recorded[1:])),
    }
    figures["lost"] = figures["target_moves_missing_from_recording"] + (0 if figures["recorded_buttons_equal_sent"]
                                                                        else len(sent_buttons))
    figures["reordered"] = 0 if figures["recorded_moves_in_sent_order"] else 1

    timing = hook_timing_file()
    if timing is None:
        figures["hook"] = {"error": "the diagnostic build wrote no hook timing file"}
        return figures
    frequency, calls = read_hook_timing(timing)
    to_us = 1e6 / frequency
    figures["hook"] = {
        "calls": len(calls),
        "whole_call_us": spread([c[2] * to_us for c in calls]),
        "recording_part_us": spread([c[1] * to_us for c in calls]),
    }
    figures["hook"]["ratio_to_generator_interval"] = ratio(figures["hook"]["whole_call_us"]["median"],
                                                           figures["generator_us_per_event"])
    # Hook calls and recorded events pair up one to one when every call recorded an event.
    if len(calls) == len(recorded):
        entry_us = {}
        for call, event in zip(calls, recorded):
            if event[3] == 0:
                entry_us.setdefault((event[1], event[2]), call[0] * to_us)
        latencies = [r.time_us - entry_us[r.screen_position] for r in received
                     if r.name == "WM_MOUSEMOVE" and r.screen_position in entry_us]
        figures["hook_to_target_us"] = spread([v for v in latencies if v >= 0])
    return figures


# ---------------------------------------------------------------------------------------------
# Playback cost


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
    return {"gap_ms": spread(gaps), "mean_gap_ms": mean, "merged_moves": aligned["coalesced_moves"]}


def xdotool_dense_reference(target, events, work):
    path = os.path.join(work, "dense.xdo")
    with open(path, "w") as handle:
        handle.write(xdotool_script(events))
    # Pelagon's dialog, back after its own play, would take the moves it covers.
    harness.raise_window(harness.TARGET_TITLE)
    park_pointer()
    mark = len(target.records())
    process = subprocess.Popen(["xdotool", path], env=harness.session().env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = CpuWindow({"xdotool": process.pid})
    window.start()
    # Sampled just before it ends, while it still exists.
    wait_arrival(target, events[-50], mark, timeout=120, step=0.02)
    figures = window.stop()
    process.wait(timeout=60)
    time.sleep(0.3)
    figures.update(dense_gaps(target, events, mark))
    return figures


def measure_placement(rounds=10):
    """What SetCursorPos costs a fresh thread, first and later, with and without the set-up lookup
    the playback thread makes before its clock starts (tests/tools/PlacementCost)."""
    exe = os.path.join(harness.build_dir(), "tests", "tools", "PlacementCost.exe")
    code, out, err = harness.session().run_wine(exe, [rounds, 400, 400], timeout=120)
    if code != 0:
        return {"error": "PlacementCost exited with %d: %s" % (code, " ".join(err.split())[:300])}
    return json.loads(out.strip().splitlines()[-1])


def measure_cost(pelagon, target, long_events, dense_events, work):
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
    pelagon.press("Selected Script")
    wait_arrival(target, long_events[0], mark, timeout=20, step=0.02)
    time.sleep(0.3)
    window = CpuWindow({"pelagon": pelagon.pid, "wineserver": server})
    window.start()
    time.sleep((long_events[-1].time - long_events[0].time) / 1000.0 - 0.8)
    figures["long_pauses"] = window.stop()
    wait_arrival(target, long_events[-1], mark, timeout=60)
    pelagon.wait_back()

    note("playing dense moves, 1 ms apart")
    pelagon.select_row(2)
    park_pointer()
    mark = len(target.records())
    pelagon.press("Selected Script")
    wait_arrival(target, dense_events[0], mark, timeout=20, step=0.01)
    window = CpuWindow({"pelagon": pelagon.pid, "wineserver": server})
    window.start()
    wait_arrival(target, dense_events[-50], mark, timeout=120, step=0.02)
    figures["dense_moves"] = window.stop()
    pelagon.wait_back()
    figures["dense_moves"].update(dense_gaps(target, dense_events, mark))

    note("references: a 1 ms sleep loop, and xdotool playing the dense moves")
    figures["reference_sleep_loop"] = sleep_loop_reference(figures["long_pauses"]["wall_s"])
    figures["reference_xdotool_dense"] = xdotool_dense_reference(target, dense_events, work)
    figures["ratios"] = {
        "long_pauses_vs_sleep_loop": ratio(figures["long_pauses"]["pelagon_cpu_per_s"],
                                           figures["reference_sleep_loop"]["reference_cpu_per_s"]),
        "dense_moves_vs_xdotool": ratio(figures["dense_moves"]["pelagon_cpu_per_s"],
                                        figures["reference_xdotool_dense"]["xdotool_cpu_per_s"]),
        "dense_mean_gap_vs_xdotool": ratio(figures["dense_moves"]["mean_gap_ms"],
                                           figures["reference_xdotool_dense"]["mean_gap_ms"]),
    }
    return figures


# ---------------------------------------------------------------------------------------------
# Table, figures file and plot


def fmt(value, digits=2):
    if value is None:
        return "n/a"
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, int):
        return str(value)
    return "%.*f" % (digits, value)


def table_rows(results):
    rows = []
    fidelity = results["fidelity"]
    mine = fidelity.get("pelagon", {})
    if "error_ms" not in mine:
        rows.append(("Replay by Pelagon", "n/a", mine.get("error", "n/a"), "n/a", ""))
    for peer in ("xdotool", "cnee") if "error_ms" in mine else ():
        theirs = fidelity.get(peer, {})
        ratios = fidelity["ratios"].get(peer, {})
        if "error_ms" not in theirs:
            rows.append(("Replay vs %s" % peer, "n/a", theirs.get("error", "n/a"), "n/a", ""))
            continue
        for key, label in (("median", "median"), ("p99", "99th percentile"), ("max", "maximum")):
            rows.append(("Replay timing error, %s (vs %s)" % (label, peer), fmt(mine["error_ms"][key]),
                         fmt(theirs["error_ms"][key]), fmt(ratios.get(key)), "ms"))
        rows.append(("Replay timing error, maximum after the first pause (vs %s)" % peer,
                     fmt(mine["error_ms_after_first_pause"]["max"]), fmt(theirs["error_ms_after_first_pause"]["max"]),
                     fmt(ratio(mine["error_ms_after_first_pause"]["max"], theirs["error_ms_after_first_pause"]["max"])),
                     "ms"))
        rows.append(("Replay timing error of the first pause after the start (vs %s)" % peer,
                     fmt(mine["first_pause_error_ms"]), fmt(theirs["first_pause_error_ms"]),
                     fmt(ratio(abs_or_none(mine["first_pause_error_ms"]),
                               abs_or_none(theirs["first_pause_error_ms"]))), "ms"))
        rows.append(("Replay drift at the end (vs %s)" % peer, fmt(mine["drift_ms"], 1), fmt(theirs["drift_ms"], 1),
                     fmt(ratios.get("drift")), "ms"))
    best = fidelity.get("xdotool", {})
    if "median_error_by_pause_ms" in mine and "median_error_by_pause_ms" in best:
        for pause, value in mine["median_error_by_pause_ms"].items():
            theirs = best["median_error_by_pause_ms"].get(pause)
            rows.append(("Replay timing error, median for %s ms pauses (vs xdotool)" % pause, fmt(value),
                         fmt(theirs), fmt(ratio(value, theirs)), "ms"))
    for name in ("pelagon", "xdotool", "cnee"):
        figures = fidelity.get(name, {})
        if "error_ms" in figures:
            rows.append(("Replay position errors / lost buttons / merged moves / repeated moves, %s" % name,
                         "%d / %d / %d / %d" % (figures["position_errors"], figures["lost_buttons"],
                                                figures["coalesced_moves"], figures["repeated_moves"]),
                         "", "", "count"))
    capture = results.get("capture", {})
    if "moves_sent" in capture:
        rows.append(("Capture: moves sent / recorded / received by target",
                     "%d / %d / %d" % (capture["moves_sent"], capture["moves_recorded"],
                                       capture["moves_received_by_target"]), "", "", "count"))
        rows.append(("Capture: moves the target got from the same burst with nothing recording",
                     fmt(capture["moves_received_without_recording"]), "", "", "count"))
        rows.append(("Capture: buttons sent / recorded", "%d / %d" % (capture["buttons_sent"],
                                                                       capture["buttons_recorded"]), "", "", "count"))
        rows.append(("Capture: lost / reordered / foreign", "%d / %d / %d" % (
            capture["lost"], capture["reordered"], capture["foreign_moves_recorded"]), "", "", "count"))
        hook = capture.get("hook", {})
        if "whole_call_us" in hook:
            for key, label in (("median", "median"), ("p99", "99th percentile"), ("max", "maximum")):
                rows.append(("Hook time per event, %s (vs generator interval)" % label,
                             fmt(hook["whole_call_us"][key], 1), fmt(capture["generator_us_per_event"], 1),
                             fmt(ratio(hook["whole_call_us"][key], capture["generator_us_per_event"])), "us"))
            rows.append(("Hook time per event without passing it on, median",
                         fmt(hook["recording_part_us"]["median"], 2), "", "", "us"))
        if "hook_to_target_us" in capture:
            rows.append(("Hook call to target message, median",
                         fmt(capture["hook_to_target_us"]["median"], 0), "", "", "us"))
    placement = results.get("placement", {})
    if "first_ms" in placement:
        rows.append(("SetCursorPos on a new thread, first call (vs later calls)", fmt(placement["first_ms"]),
                     fmt(placement["later_ms"]), fmt(ratio(placement["first_ms"], placement["later_ms"])), "ms"))
        rows.append(("SetCursorPos on a new thread, first call after the set-up lookup (vs later calls)",
                     fmt(placement["first_after_set_up_ms"]), fmt(placement["later_ms"]),
                     fmt(ratio(placement["first_after_set_up_ms"], placement["later_ms"])), "ms"))
        rows.append(("The set-up lookup itself", fmt(placement["set_up_ms"]), "", "", "ms"))
    cost = results.get("cost", {})
    if "long_pauses" in cost:
        rows.append(("Playback CPU while waiting long pauses (vs 1 ms sleep loop)",
                     fmt(cost["long_pauses"]["pelagon_cpu_per_s"], 4),
                     fmt(cost["reference_sleep_loop"]["reference_cpu_per_s"], 4),
                     fmt(cost["ratios"]["long_pauses_vs_sleep_loop"]), "s/s"))
        rows.append(("Wake-ups per second while waiting long pauses (vs 1 ms sleep loop)",
                     fmt(cost["long_pauses"]["pelagon_wakeups_per_s"], 0),
                     fmt(cost["reference_sleep_loop"]["reference_wakeups_per_s"], 0),
                     fmt(ratio(cost["long_pauses"]["pelagon_wakeups_per_s"],
                               cost["reference_sleep_loop"]["reference_wakeups_per_s"])), "1/s"))
        rows.append(("Playback CPU on dense moves (vs xdotool on the same moves)",
                     fmt(cost["dense_moves"]["pelagon_cpu_per_s"], 4),
                     fmt(cost["reference_xdotool_dense"]["xdotool_cpu_per_s"], 4),
                     fmt(cost["ratios"]["dense_moves_vs_xdotool"]), "s/s"))
        rows.append(("Dense moves: mean time a 1 ms pause lasted (vs xdotool)",
                     fmt(cost["dense_moves"]["mean_gap_ms"]), fmt(cost["reference_xdotool_dense"]["mean_gap_ms"]),
                     fmt(cost["ratios"]["dense_mean_gap_vs_xdotool"]), "ms"))
        rows.append(("Dense moves merged by the target's queue (vs xdotool)",
                     fmt(cost["dense_moves"]["merged_moves"]), fmt(cost["reference_xdotool_dense"]["merged_moves"]),
                     "", "count"))
        rows.append(("wineserver CPU meanwhile: idle / long pauses / dense",
                     " / ".join(fmt(cost[k].get("wineserver_cpu_per_s"), 4)
                                for k in ("idle", "long_pauses", "dense_moves")), "", "", "s/s"))
        rows.append(("Pelagon CPU with its dialog idle", fmt(cost["idle"]["pelagon_cpu_per_s"], 4), "", "", "s/s"))
    return rows


def markdown_table(rows):
    lines = ["| Measure | Pelagon | Reference | Ratio | Unit |", "|---|---:|---:|---:|---|"]
    lines += ["| %s |" % " | ".join(row) for row in rows]
    return "\n".join(lines) + "\n"


def text_table(rows):
    widths = [max(len(row[i]) for row in rows + [("Measure", "Pelagon", "Reference", "Ratio", "Unit")])
              for i in range(5)]
    lines = []
    for row in [("Measure", "Pelagon", "Reference", "Ratio", "Unit")] + rows:
        lines.append("  ".join(cell.ljust(widths[0]) if i == 0 else cell.rjust(widths[i]) if i < 4 else cell
                               for i, cell in enumerate(row)))
    return "\n".join(lines)


COLOURS = {"pelagon": "#1f6fb4", "xdotool": "#e07b00", "cnee": "#2a9d3a"}


def nice_ticks(low, high, most=8):
    span = high - low
    step = 10 ** int(len(str(int(max(1, span / 5)))) - 1)
    while span / step > most:
        for factor in (2, 2.5, 2):
            step *= factor
            if span / step <= most:
                break
    first = int(low // step) * step
    return [first + k * step for k in range(int((high - first) // step) + 1) if first + k * step >= low]


def svg_plot(errors, curves, path, title):
    """One strip per replayer with the timing error of each event against the time it had in
    the script, then the drift (arrival minus schedule) of all of them along the script."""
    width, left, right = 960, 72, 20
    strip, gap, drift_height = 150, 28, 220
    names = [name for name in errors if errors[name]]
    top_y = 64
    panels = [(top_y + k * (strip + gap), top_y + k * (strip + gap) + strip) for k in range(len(names))]
    drift_panel = (panels[-1][1] + gap + 10, panels[-1][1] + gap + 10 + drift_height)
    height = drift_panel[1] + 50
    span = max([row[1] for rows in errors.values() for row in rows] + [1]) / 1000.0
    all_errors = [row[3] for rows in errors.values() for row in rows]
    high = max(5.0, (percentile([abs(e) for e in all_errors], 0.995) or 5.0) * 1.1)
    low = min(-2.0, max(-high, min(all_errors or [0.0]) * 1.1))
    drifts = [d for curve in curves.values() for _, d in curve]
    dhigh = max(drifts + [1.0]) * 1.05
    dlow = min(drifts + [-1.0]) * 1.05
    plot_width = width - left - right

    def x_of(seconds):
        return left + seconds / span * plot_width

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="22" font-size="15">%s</text>' % (left, title),
           '<text x="%d" y="42" fill="#555">Error = arrival gap at the target minus the recorded pause; '
           'points beyond the range sit on its edge.</text>' % left]

    def frame(panel, lo, hi, label, ticks):
        y0, y1 = panel
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>'
                   % (left, y0, plot_width, y1 - y0))
        for tick in ticks:
            y = y1 - (tick - lo) / (hi - lo) * (y1 - y0)
            colour = "#888" if tick == 0 else "#e4e4e4"
            out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="%s"/>' % (left, width - right, y, y, colour))
            out.append('<text x="%d" y="%.1f" text-anchor="end">%g</text>' % (left - 6, y + 4, tick))
        for second in nice_ticks(0, span, 12):
            out.append('<text x="%.1f" y="%d" text-anchor="middle" fill="#555">%g</text>'
                       % (x_of(second), y1 + 14, second))
        out.append('<text x="0" y="0" transform="translate(20 %d) rotate(-90)" text-anchor="middle">%s</text>'
                   % ((y0 + y1) // 2, label))

    for panel, name in zip(panels, names):
        frame(panel, low, high, "error (ms)", nice_ticks(low, high, 6))
        y0, y1 = panel
        colour = COLOURS.get(name, "black")
        for _, at, _, error in errors[name]:
            clipped = min(max(error, low), high)
            y = y1 - (clipped - low) / (high - low) * (y1 - y0)
            out.append('<circle cx="%.1f" cy="%.1f" r="1.7" fill="%s" fill-opacity="0.55"/>'
                       % (x_of(at / 1000.0), y, colour))
        absolute = [abs(row[3]) for row in errors[name]]
        out.append('<text x="%d" y="%d" font-weight="bold" fill="%s">%s</text>' % (left + 8, y0 + 16, colour, name))
        out.append('<text x="%d" y="%d" fill="#333">median |error| %.2f ms, 99th percentile %.2f ms, maximum %.1f ms'
                   '</text>' % (left + 90, y0 + 16, statistics.median(absolute), percentile(absolute, 0.99),
                                max(absolute)))

    frame(drift_panel, dlow, dhigh, "drift (ms)", nice_ticks(dlow, dhigh, 8))
    y0, y1 = drift_panel
    for k, name in enumerate(names):
        colour = COLOURS.get(name, "black")
        points = " ".join("%.1f,%.1f" % (x_of(at), y1 - (drift - dlow) / (dhigh - dlow) * (y1 - y0))
                          for at, drift in curves[name])
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="1.6"/>' % (points, colour))
        out.append('<rect x="%d" y="%d" width="12" height="12" fill="%s"/>' % (left + 10 + 110 * k, y0 + 8, colour))
        out.append('<text x="%d" y="%d">%s</text>' % (left + 26 + 110 * k, y0 + 19, name))
    out.append('<text x="%d" y="%d" text-anchor="middle">time in the script (s)</text>'
               % (left + plot_width // 2, y1 + 34))
    out.append("</svg>")
    with open(path, "w") as handle:
        handle.write("\n".join(out) + "\n")


# ---------------------------------------------------------------------------------------------


def set_target_managed(managed):
    """Wine moves the X pointer along with SetCursorPos only while a managed window is under it,
    and that window's program then feeds the motion back in as a move of its own, up to about 10 ms
    later, which can put the cursor back on an earlier point for a moment. Windows has no such
    echo, so the measurements run over an unmanaged target (the session makes it managed for the
    caption tests). Programs read the setting when they start."""
    code, _, err = harness.session().run_wine("reg", ["add", r"HKCU\Software\Wine\AppDefaults\TargetWindow.exe\X11 Driver",
                                                      "/v", "Managed", "/d", "Y" if managed else "N", "/f"], timeout=60)
    if code != 0:
        raise HarnessError("could not set Managed for the target: %s" % err.strip()[:300])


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
