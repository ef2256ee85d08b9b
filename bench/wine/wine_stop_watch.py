"""What the stop, long-use and sustained-capture measurements share: StopWatch (a helper inside
the Wine prefix that stamps key presses with its own low-level hook and answers window questions
over a pipe), the diagnostic build's stop log (%TEMP%\\pelagon-stops.txt: when each step of a stop
happened, and the process's resources then), Pelagon's commands posted to its dialog, and the
Linux side's view of the Wine process (resident memory and open descriptors).

Every time is QueryPerformanceCounter in microseconds, the clock TargetWindow logs with. Under
Wine it reads the host's CLOCK_MONOTONIC_RAW (raw_clock); StopWatch says what it reads now, which
checks that (clock_offset). A time python takes enters a figure only through raw_clock and that
measured offset, never through time.monotonic().
"""

import os
import subprocess
import time

from wine_shared import HarnessError, harness, percentile

WM_COMMAND = 0x111
IDOK = 1
IDC_RECORD = 1000
IDC_PLAY_SELECTED = 1002
IDC_SAVE = 1007
IDC_LOAD = 1008
IDC_CLEAR_ALL = 1009
IDC_DELETE = 1011
STOP_LOG_NAME = "pelagon-stops.txt"


def stop_watch_exe():
    return os.path.join(harness.build_dir(), "bench", "wine", "helpers", "StopWatch.exe")


class StopWatch:
    """A running StopWatch.exe; one command, its answer lines."""

    def __init__(self, output_dir):
        self.process = None
        for attempt in (1, 2):
            err_path = os.path.join(output_dir, "StopWatch.stderr.txt")
            with open(err_path, "wb") as err:
                self.process = subprocess.Popen(["wine", stop_watch_exe()], env=harness.session().env,
                                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                                start_new_session=True, bufsize=0)
            line = self.process.stdout.readline().decode().strip()
            if line.startswith("ready"):
                return
            self.kill()
            with open(err_path, errors="replace") as handle:
                problem = handle.read()
            if attempt == 2 or harness.START_FAILURE not in problem:
                raise HarnessError("StopWatch did not start: %r %s" % (line, problem.strip()[:300]))

    def ask(self, command, until_end=False):
        self.process.stdin.write((command + "\n").encode())
        lines = []
        while True:
            line = self.process.stdout.readline().decode().rstrip("\n")
            if not line and self.process.poll() is not None:
                raise HarnessError("StopWatch ended while answering %r" % command)
            if line.startswith("error"):
                raise HarnessError("StopWatch %r: %s" % (command, line))
            if not until_end:
                return line
            if line == "end":
                return lines
            lines.append(line)

    def now(self):
        return int(self.ask("now").split()[1])

    def hook(self):
        return int(self.ask("hook").split()[1])

    def presses(self):
        return [(int(line.split()[1]), int(line.split()[2])) for line in self.ask("presses", until_end=True)]

    def visible(self, hwnd):
        return self.ask("visible %s" % hwnd).split()[1] == "1"

    def post(self, hwnd, message, wparam=0, lparam=0):
        return int(self.ask("post %s %d %d %d" % (hwnd, message, wparam, lparam)).split()[1])

    def command(self, hwnd, control_id):
        """Presses a dialog button by posting the command it sends."""
        return self.post(hwnd, WM_COMMAND, control_id, 0)

    def windows(self, title):
        found = []
        for line in self.ask("windows %s" % title, until_end=True):
            _, hwnd, owner, visible, enabled, cls = line.split(" ", 5)
            found.append({"hwnd": hwnd, "owner": owner, "visible": visible == "1", "enabled": enabled == "1",
                          "class": cls})
        return found

    def set_text(self, hwnd, control_id, text):
        return self.ask("settext %s %d %s" % (hwnd, control_id, text)).split()[1] == "1"

    def text(self, hwnd, control_id):
        return self.ask("text %s %d" % (hwnd, control_id))[5:]

    def floor(self, samples):
        figures = {}
        for line in self.ask("floor %d" % samples, until_end=True):
            name, *values = line.split()
            figures[name] = [int(v) for v in values]
        return figures

    def kill(self):
        if self.process is None:
            return
        try:
            if self.process.poll() is None:
                self.process.stdin.write(b"quit\n")
                self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait(timeout=10)


def raw_clock():
    """Seconds on the host clock Wine's QueryPerformanceCounter reads (CLOCK_MONOTONIC_RAW).
    time.monotonic() is CLOCK_MONOTONIC, which the kernel slews: on the measuring machine the
    two stood about 197 ms apart (clock_offset records how far in each run)."""
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


def monotonic_minus_raw_us():
    """How far python's time.monotonic() stands from raw_clock() now, in microseconds."""
    before = raw_clock()
    monotonic = time.monotonic()
    after = raw_clock()
    return (monotonic - (before + after) / 2) * 1e6


def clock_offset(watch, samples=20):
    """QueryPerformanceCounter microseconds minus raw_clock() microseconds, from the sample with
    the shortest round trip; and that round trip, which bounds the offset's error. Also how far
    time.monotonic() stood from raw_clock(), which shows what the offset spares the figures."""
    best = None
    for _ in range(samples):
        before = raw_clock()
        windows_us = watch.now()
        after = raw_clock()
        span_us = (after - before) * 1e6
        offset = windows_us - (before + after) / 2 * 1e6
        if best is None or span_us < best[1]:
            best = (offset, span_us)
    return {"offset_us": best[0], "round_trip_us": best[1], "monotonic_minus_raw_us": monotonic_minus_raw_us()}


# ---------------------------------------------------------------------------------------------
# The diagnostic build's stop log


def parse_stop_line(text):
    """One line of the stop log: the activity, then key=value words as integers; a stamp of -1
    (a step that did not happen) becomes None."""
    words = text.split()
    if not words:
        return None
    record = {"activity": words[0]}
    for word in words[1:]:
        key, _, value = word.partition("=")
        number = int(value)
        record[key] = None if key.endswith("_us") and key != "sample_us" and number == -1 else number
    return record


def temp_folder():
    """The Wine prefix's %TEMP% of the session's user."""
    users = os.path.join(harness.session().prefix, "drive_c", "users")
    for name in sorted(os.listdir(users)):
        folder = os.path.join(users, name, "AppData", "Local", "Temp")
        if name != "Public" and os.path.isdir(folder):
            return folder
    for name in sorted(os.listdir(users)):
        folder = os.path.join(users, name, "Temp")
        if name != "Public" and os.path.isdir(folder):
            return folder
    raise HarnessError("no Temp folder under %s" % users)


class StopLog:
    """Reads the lines the diagnostic build appends, from where the last read ended."""

    def __init__(self):
        self.path = os.path.join(temp_folder(), STOP_LOG_NAME)
        if os.path.exists(self.path):
            os.remove(self.path)
        self.offset = 0

    def new_lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, "rb") as handle:
            handle.seek(self.offset)
            data = handle.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        return [parse_stop_line(line) for line in data[:end].decode().splitlines() if line.strip()]

    def wait(self, activity, timeout, step=0.002):
        """The next line of this activity, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.new_lines():
                if line["activity"] == activity:
                    return line
            if time.monotonic() >= deadline:
                return None
            time.sleep(step)


class LogRecordTail:
    """A TargetWindow log read from where the last read ended: the records read so far, and the
    new ones of each read, without parsing a long log again and again."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path) if os.path.exists(path) else 0
        self.records = []

    def read(self):
        with open(self.path, "rb") as handle:
            handle.seek(self.offset)
            data = handle.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        new = [harness.LogRecord(line) for line in data[:end].decode(errors="replace").split("\n") if line]
        self.records.extend(new)
        return new

    def forget(self):
        self.records = []


# ---------------------------------------------------------------------------------------------
# The Linux side of the Wine process


def process_memory(pid):
    """Resident memory in bytes and open descriptors of a Linux process."""
    with open("/proc/%d/status" % pid) as handle:
        rss_kb = next(int(line.split()[1]) for line in handle if line.startswith("VmRSS:"))
    return {"rss_bytes": rss_kb * 1024, "descriptors": len(os.listdir("/proc/%d/fd" % pid))}


# ---------------------------------------------------------------------------------------------
# Figures


def stop_spread(values):
    """median, 99th percentile (nearest rank) and maximum, in milliseconds from microseconds."""
    values = [v for v in values if v is not None]
    if not values:
        return {"count": 0, "median_ms": None, "p99_ms": None, "max_ms": None}
    ordered = sorted(values)
    middle = len(ordered) // 2
    median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
    return {"count": len(values), "median_ms": median / 1000.0, "p99_ms": percentile(values, 0.99) / 1000.0,
            "max_ms": max(values) / 1000.0}


def linear_fit(xs, ys):
    """Least-squares slope and intercept of ys over xs; None when xs do not vary."""
    count = len(xs)
    if count < 2:
        return None
    mean_x = sum(xs) / count
    mean_y = sum(ys) / count
    spread_x = sum((x - mean_x) ** 2 for x in xs)
    if spread_x == 0:
        return None
    slope = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / spread_x
    return {"slope": slope, "intercept": mean_y - slope * mean_x}


# ---------------------------------------------------------------------------------------------
# Pelagon's file dialogs, through StopWatch

SAVED = harness.SAVED
LOADED = harness.LOADED
NAME_BOX_ID = harness.NAME_BOX_ID
MESSAGE_TEXT_ID = harness.MESSAGE_TEXT_ID


def _visible_window(watch, title, owner=None, timeout=20.0):
    def found():
        for window in watch.windows(title):
            if window["visible"] and (owner is None or window["owner"] == owner):
                return window
        return None
    return harness.wait_until(found, timeout, "a visible window titled %r" % title, step=0.01)


def choose_file(watch, main, button, title, path):
    """Runs Save or Load through the real file dialog: the name set in its name box, its OK
    button pressed by command, then the outcome's message box read and closed. Returns the
    message."""
    watch.command(main, button)
    dialog = _visible_window(watch, title)
    harness.wait_until(lambda: watch.set_text(dialog["hwnd"], NAME_BOX_ID, harness.windows_path(path)), 10,
                       "the file name set in the %s dialog" % title, step=0.05)
    watch.command(dialog["hwnd"], IDOK)
    box = _visible_window(watch, harness.MAIN_TITLE, owner=main)
    message = watch.text(box["hwnd"], MESSAGE_TEXT_ID)
    watch.command(box["hwnd"], IDOK)
    harness.wait_until(lambda: not any(w["visible"] for w in watch.windows(harness.MAIN_TITLE) if w["owner"] == main),
                       10, "the message box closing", step=0.01)
    return message


def save_list(watch, main, path):
    message = choose_file(watch, main, IDC_SAVE, "Save", path)
    if message != SAVED:
        raise HarnessError("saving %s said %r" % (path, message))


def load_list(watch, main, path):
    message = choose_file(watch, main, IDC_LOAD, "Open", path)
    if message != LOADED:
        raise HarnessError("loading %s said %r" % (path, message))
