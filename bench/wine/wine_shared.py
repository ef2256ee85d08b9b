"""What every Wine measurement shares: the session and the programs in it (Pelagon driven the
way a person drives it, the target window and its message log, the X pointer), the script events
and the lining up of a target's log with them, and the small statistics the figures use.

Every time a figure sets against another is QueryPerformanceCounter: TargetWindow stamps each
mouse message it receives with it, and all Wine processes share it. Under Wine it reads the
host's CLOCK_MONOTONIC_RAW, not the CLOCK_MONOTONIC of python's time.monotonic(), which the kernel
slews and which stood about 197 ms away from it on the measuring machine; python's own times here
only bound waits and wall times. Where a figure does need a python time on that time line (the
stop latency's xdotool bracket, the sustained capture's send times) it comes from the raw clock
and the offset StopWatch measures (wine_stop_watch.clock_offset).
"""

import os
import statistics
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from harness import (HarnessError, LIST_ID, LOADED, MAIN_TITLE, MESSAGE_TEXT_ID, NAME_BOX_ID, SAVED,  # noqa: E402
                     read_mev)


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


class Event:
    def __init__(self, kind, x, y, time_ms):
        self.kind = kind
        self.x = x
        self.y = y
        self.time = time_ms

    def as_mev(self):
        return (self.time, self.x, self.y, ACTIONS[self.kind])


# ---------------------------------------------------------------------------------------------
# Lining a target log up with a script


REPEAT_PLACES = ("before_press", "between_press_and_release", "elsewhere")


def repeat_place(awaited):
    """Where a repeated move fell, by the event awaited when it came."""
    if awaited.kind in ("ldown", "rdown"):
        return "before_press"
    if awaited.kind in ("lup", "rup"):
        return "between_press_and_release"
    return "elsewhere"


def pairing_start(events, records, look_ahead, matches):
    """Where the pairing of events with messages starts: (record, event) of the first event's
    first message, or, where it has none, of the next event's that has one. A target merges a
    move it has not taken yet into the next one, and the script's first moves are 1 ms apart,
    so the very first event may have no message of its own. Going by the events in order keeps
    a stray message before the play, at a point the script visits later, from being taken for
    the start."""
    for k in range(min(len(events), look_ahead)):
        j = next((j for j, record in enumerate(records) if matches(events[k], record)), None)
        if j is not None:
            return j, k
    return None


# The session's display (tests/e2e/session.py): the X pointer stays within it.
SCREEN = (1280, 1024)


def at_sum_of(before, after):
    """The point an absolute move to `after` lands on when it is taken as a step from `before`,
    held to the screen as the X server holds the pointer."""
    return (min(before[0] + after[0], SCREEN[0] - 1), min(before[1] + after[1], SCREEN[1] - 1))


def align(events, records, look_ahead=200):
    """Pairs each event with the target message it caused. Records are the target's mouse
    messages in order. A move that never showed on its own was merged into a later one
    (coalesced); a button event with no message is lost; a message that matches no event is
    extra, unless it is a move to where the cursor already was (a repeat). Events before the first
    one with a message of its own count as merged or lost like any other. Each repeat is placed
    by the event still awaited when it came: a press (so it fell between a click's move and its
    press), a release (between the press and the release), or a move (anywhere else). An extra move
    at the sum of the point before and the point awaited is counted apart too (extra_at_sum)."""
    def matches(event, record):
        return record.name == MESSAGES[event.kind] and record.screen_position == (event.x, event.y)

    start = pairing_start(events, records, look_ahead, matches)
    result = {"arrivals": [None] * len(events), "coalesced_moves": 0, "lost_buttons": 0, "extra": [],
              "extra_at_sum": 0, "repeats": 0, "repeat_places": {place: 0 for place in REPEAT_PLACES},
              "started": start is not None,
              "first_event_arrived": start is not None and start[1] == 0}
    if start is None:
        return result
    arrivals = result["arrivals"]
    j, i = start
    for skipped in events[:i]:
        result["coalesced_moves" if skipped.kind == "move" else "lost_buttons"] += 1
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
            result["repeat_places"][repeat_place(event)] += 1
        elif event.kind != "move" and record.name == MESSAGES[event.kind]:
            # The right button message at the wrong place: it arrived, misplaced.
            arrivals[i] = record.time_us
            result["extra"].append("%s at %s instead of %s" % (record.name, record.screen_position,
                                                                (event.x, event.y)))
            last_point = record.screen_position
            i += 1
        else:
            result["extra"].append("%s at %s" % (record.name, record.screen_position))
            if (record.name == "WM_MOUSEMOVE" and last_point is not None
                    and tuple(record.screen_position) == at_sum_of(last_point, (event.x, event.y))):
                result["extra_at_sum"] += 1
        j += 1
    for event in events[i:]:
        if event.kind == "move":
            result["coalesced_moves"] += 1
        else:
            result["lost_buttons"] += 1
    return result


def pair_losses(events, arrivals):
    """The pairs of neighbouring events from the first arrival on, and why some give no timing:
    a pair is measured when both events have a message of their own; otherwise it is lost next to
    a move merged into a later one or, failing that, next to a button event that never came."""
    losses = {"pairs": 0, "measured": 0, "next_to_merged_move": 0, "next_to_lost_button": 0}
    first = next((i for i, a in enumerate(arrivals) if a is not None), None)
    if first is None:
        return losses
    for i in range(first + 1, len(events)):
        losses["pairs"] += 1
        missing = [events[k].kind for k in (i - 1, i) if arrivals[k] is None]
        if not missing:
            losses["measured"] += 1
        elif "move" in missing:
            losses["next_to_merged_move"] += 1
        else:
            losses["next_to_lost_button"] += 1
    return losses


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

    def play_selected(self):
        """Starts the current script with "Selected Script". The X pointer stays on the button's
        point, over the target once the dialog hides, until the play ends: moving it away right
        after the click (in the same xdotool command) was tried, and in some plays Wine then moved
        the X pointer along with every SetCursorPos, and the target fed that motion back in as
        moves of its own (bench/runs/parked-after-click holds such a run)."""
        harness.click_control(self.main, text="Selected Script")

    @property
    def pid(self):
        return self.program.pid

    def kill(self):
        self.program.kill()


# ---------------------------------------------------------------------------------------------
# The X pointer, xdotool, and the target window and its log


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


def run_peer(command, timeout):
    started = time.monotonic()
    code, out, err = harness.session().run(command, timeout=timeout, what=command[0])
    return code, out, " ".join(err.split()), time.monotonic() - started


PARK = (10, 1000)


def park_pointer():
    """Puts the X pointer on a corner of the target away from every scripted point."""
    harness.move_to(*PARK)


def wait_arrival(target, event, mark, timeout, step=0.2):
    """Waits until the target logged the message of an event after mark; reads only the log."""
    name = MESSAGES[event.kind]

    def arrived():
        for record in target.records()[mark:]:
            if record.name == name and record.screen_position == (event.x, event.y):
                return record
        return None
    return harness.wait_until(arrived, timeout, "%s at %d,%d" % (name, event.x, event.y), step=step)


def wait_any_arrival(target, events, mark, timeout, step=0.2):
    """Waits until the target logged the message of any of some events after mark: of a run of
    moves the queue may merge any one into the next, so no single one of them is sure to come."""
    wanted = {(MESSAGES[e.kind], e.x, e.y) for e in events}

    def arrived():
        return next((r for r in target.records()[mark:] if (r.name,) + tuple(r.screen_position) in wanted), None)
    return harness.wait_until(arrived, timeout, "one of %d events from %s at %d,%d" % (
        len(events), MESSAGES[events[0].kind], events[0].x, events[0].y), step=step)


def mouse_records(records):
    return [r for r in records if r.name in MOUSE_MESSAGES]


class MachineLoad:
    """The load average when a step starts, and the share of the machine's processor time that was
    busy (all programs, the measured ones included) until it stops: other work on a shared
    machine shows in both."""

    @staticmethod
    def _ticks():
        with open("/proc/stat") as handle:
            fields = [int(v) for v in handle.readline().split()[1:]]
        idle = fields[3] + (fields[4] if len(fields) > 4 else 0)
        return sum(fields[:8]), idle

    def start(self):
        self.load = os.getloadavg()[0]
        self.total, self.idle = self._ticks()

    def stop(self):
        total, idle = self._ticks()
        span = total - self.total
        return {"load_average_at_start": self.load,
                "machine_busy_share": (span - (idle - self.idle)) / span if span > 0 else None}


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
