"""Helpers for the end-to-end tests: Windows programs under Wine on the test display, driven with
xdotool and inspected with WinProbe.exe.

A test is a plain python3 script, normally a unittest module whose cases derive from E2ETestCase
and which ends with harness.main(). ctest passes the session and the paths through the environment
(see tests/e2e/CMakeLists.txt); for a manual run PELAGON_BUILD_DIR alone is enough, the rest is
derived from it, with a session set up by tests/e2e/session.py.

Windows are dicts as WinProbe prints them ("hwnd", "title", "class", "rect" as [left, top, right,
bottom] in screen pixels, ...); functions taking a window accept such a dict, a handle string or
an exact title. Each WinProbe call starts a Wine process, about 0.2 s.
"""

import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

# The fixture writes the environment file; one reader serves both.
from session import read_env_file

START_FAILURE = "failed to map the shared user data"


class HarnessError(AssertionError):
    """A step of the harness could not be done; the message says which and why."""


def _env_path(name, default):
    value = os.environ.get(name)
    return os.path.abspath(value) if value else default


def build_dir():
    value = os.environ.get("PELAGON_BUILD_DIR")
    if not value:
        raise HarnessError("PELAGON_BUILD_DIR is not set (run the test through ctest, or set it to the cross build)")
    return os.path.abspath(value)


def pelagon_exe():
    return _env_path("PELAGON_EXE", os.path.join(build_dir(), "Pelagon.exe"))


def target_window_exe():
    return _env_path("PELAGON_TARGET_WINDOW_EXE", os.path.join(build_dir(), "tests", "tools", "TargetWindow.exe"))


def winprobe_exe():
    return _env_path("PELAGON_WINPROBE_EXE", os.path.join(build_dir(), "tests", "tools", "WinProbe.exe"))


def artifacts_root():
    return _env_path("PELAGON_E2E_ARTIFACTS", os.path.join(build_dir(), "e2e-artifacts"))


def run_command(command, timeout, env=None, what=None, cwd=None, input_bytes=None, binary=False):
    """Runs a Linux command to completion; output through files, never pipes, because Wine's
    background processes may inherit them and keep a pipe open. `input_bytes` is its standard
    input (through a file too); with `binary` its standard output comes back as bytes."""
    with tempfile.TemporaryFile() as inp, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        if input_bytes is not None:
            inp.write(input_bytes)
            inp.seek(0)
        try:
            process = subprocess.run(command, env=env, cwd=cwd,
                                     stdin=inp if input_bytes is not None else subprocess.DEVNULL,
                                     stdout=out, stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not finish within %s s" % (what or command[0], timeout))
        out.seek(0)
        err.seek(0)
        stdout = out.read()
        return (process.returncode, stdout if binary else stdout.decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"))


class Session:
    """The display and Wine prefix set up by the wine_session fixture."""

    def __init__(self, env_file):
        if not os.path.exists(env_file):
            raise HarnessError("no wine session: %s does not exist (the wine_session fixture sets it up)" % env_file)
        self.env_file = env_file
        self.values = read_env_file(env_file)
        self.display = self.values["DISPLAY"]
        self.prefix = self.values["WINEPREFIX"]
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
            self.env[key] = self.values[key]

    def run(self, command, timeout=30, what=None, input_bytes=None, binary=False):
        """Runs a Linux command (xdotool, import, wine ...) on the session's display."""
        return run_command(command, timeout, env=self.env, what=what, input_bytes=input_bytes, binary=binary)

    def run_wine(self, exe, args=(), timeout=30, input_bytes=None, binary=False):
        """Runs a short Windows program to its end; returns (exit code, stdout, stderr). Starts it once
        more when Wine fails before the program runs (about one start in 5,000). `input_bytes` and
        `binary` as for run_command."""
        for attempt in (1, 2):
            code, out, err = self.run(["wine", exe] + [str(a) for a in args], timeout,
                                      what=os.path.basename(exe), input_bytes=input_bytes, binary=binary)
            if attempt == 1 and START_FAILURE in err:
                continue
            return code, out, err

    def set_logpixels(self, dpi):
        """Sets the screen DPI Wine reports (LogPixels). Programs read it when they start: those already
        running keep the old value."""
        code, _, err = self.run_wine("reg", ["add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                             "/t", "REG_DWORD", "/d", str(int(dpi)), "/f"], timeout=60)
        if code != 0:
            raise HarnessError("setting LogPixels to %s failed: %s" % (dpi, err.strip()))


_session = None


def session():
    global _session
    if _session is None:
        _session = Session(_env_path("PELAGON_SESSION_ENV", os.path.join(build_dir(), "wine-session.env")))
    return _session


# ---------------------------------------------------------------------------------------------
# Windows programs


_running = []


class WineProgram:
    """A Windows program started under Wine. The Popen process is the Windows process itself (the
    wine script execs the loader), so killing it ends the program and Wine tidies its windows up."""

    def __init__(self, exe, args=(), name=None, output_dir=None):
        self.exe = exe
        self.args = [str(a) for a in args]
        self.name = name or os.path.splitext(os.path.basename(exe))[0]
        output_dir = output_dir or tempfile.gettempdir()
        os.makedirs(output_dir, exist_ok=True)
        self.stdout_path = os.path.join(output_dir, self.name + ".stdout.txt")
        self.stderr_path = os.path.join(output_dir, self.name + ".stderr.txt")
        self.process = None

    def start(self):
        for attempt in (1, 2):
            with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
                self.process = subprocess.Popen(["wine", self.exe] + self.args, env=session().env,
                                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                                start_new_session=True)
            _running.append(self)
            if attempt == 2 or not self._failed_to_start():
                return self
            self.process.wait(timeout=10)
            _running.remove(self)
        return self

    def _failed_to_start(self):
        # Wine's start failure shows within a fraction of a second, before the program runs.
        deadline = time.monotonic() + 0.3
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return START_FAILURE in self.stderr()
            time.sleep(0.05)
        return False

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait(self, timeout):
        """Waits for the program to end; returns its exit code or raises HarnessError."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not exit within %s s" % (self.name, timeout))

    def kill(self):
        if self.running():
            try:
                os.kill(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process is not None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if self in _running:
            _running.remove(self)

    def stdout(self):
        with open(self.stdout_path, "rb") as handle:
            return handle.read().decode("utf-8", "replace")

    def stderr(self):
        with open(self.stderr_path, "rb") as handle:
            return handle.read().decode("utf-8", "replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def start_program(exe, args=(), name=None, output_dir=None):
    return WineProgram(exe, args, name, output_dir).start()


def start_pelagon(args=(), output_dir=None):
    exe = pelagon_exe()
    if not os.path.exists(exe):
        raise HarnessError("%s does not exist (was the Pelagon target built?)" % exe)
    return start_program(exe, args, "Pelagon", output_dir)


# The prefix's own processes, which live as long as the session.
SYSTEM_PROGRAMS = {"wineserver", "wineserver64", "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
                   "rpcss.exe", "conhost.exe"}


def _is_session_process(arguments):
    name = re.split(r"[\\/]", arguments[0])[-1].lower()
    if name in SYSTEM_PROGRAMS:
        return True
    if name == "explorer.exe" and "/desktop" in arguments:
        return True
    return name == "winprobe.exe" and arguments[1:2] == ["hold"]


def stray_programs():
    """(pid, command line) of the programs running in the session's prefix besides Wine's own
    processes, for example ones a test's program started itself."""
    marker = ("WINEPREFIX=" + session().prefix).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as handle:
                if marker not in handle.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                arguments = [a.decode(errors="replace") for a in handle.read().split(b"\0") if a]
        except OSError:
            continue
        if arguments and not _is_session_process(arguments):
            found.append((int(entry), " ".join(arguments)))
    return found


def kill_all_programs():
    """Ends every program the harness started, and whatever else runs in the prefix besides Wine's
    own processes, so nothing is left over for the next test."""
    for program in list(_running):
        program.kill()
    for pid, _ in stray_programs():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# ---------------------------------------------------------------------------------------------
# WinProbe


def probe(*args, timeout=20, allow_failure=False):
    """Runs WinProbe with the arguments; returns its JSON lines as a list of dicts. With
    allow_failure a "not found" or timeout answer (exit code 1 with the probe's own message)
    returns None instead of raising; Wine failing to run it still raises."""
    code, out, err = session().run_wine(winprobe_exe(), args, timeout=timeout)
    if code == 1 and allow_failure and "WinProbe: " in err:
        return None
    if code != 0:
        raise HarnessError("WinProbe %s failed (exit %d): %s" % (" ".join(map(str, args)), code, err.strip()))
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def _hwnd(window):
    return window["hwnd"] if isinstance(window, dict) else str(window)


def _window_record(window):
    """The WinProbe record of a window given as a record, a handle or an exact title."""
    if isinstance(window, dict):
        return window
    matches = [w for w in windows() if str(window) in (w["hwnd"], w["title"])]
    visible = [w for w in matches if w["visible"]]
    if not matches:
        raise HarnessError("no window %r" % (window,))
    return (visible or matches)[0]


def windows():
    """Top-level windows in Z order, topmost first."""
    return probe("windows")


def find_windows(title=None, cls=None, visible=True, enabled=None, pid=None):
    found = []
    for window in windows():
        if title is not None and window["title"] != title:
            continue
        if cls is not None and window["class"] != cls:
            continue
        if visible is not None and window["visible"] != visible:
            continue
        if enabled is not None and window["enabled"] != enabled:
            continue
        if pid is not None and window["pid"] != pid:
            continue
        found.append(window)
    return found


def wait_window(title, timeout=10.0, cls=None, enabled=None, pid=None):
    """Waits for a visible top-level window with exactly this title (and class, enabled state or
    Windows pid when given); returns the one highest in Z order."""
    deadline = time.monotonic() + timeout
    while True:
        found = find_windows(title, cls=cls, enabled=enabled, pid=pid)
        if found:
            return found[0]
        if time.monotonic() >= deadline:
            visible = ["%r (%s)" % (w["title"], w["class"]) for w in windows() if w["visible"]]
            raise HarnessError("no visible window titled %r within %s s; visible: %s"
                               % (title, timeout, ", ".join(visible) or "none"))
        time.sleep(0.1)


def wait_window_gone(title, timeout=10.0):
    if probe("wait-gone", title, int(timeout * 1000), timeout=timeout + 20, allow_failure=True) is None:
        raise HarnessError("window %r still visible after %s s" % (title, timeout))


def children(window):
    return probe("children", _hwnd(window))


def _plain_text(text):
    # "&Load" shows as "Load"; "&&" is a literal ampersand.
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&")


def find_control(window, text=None, control_id=None, cls=None):
    """The child control with this text (mnemonic ampersands ignored), id or class."""
    candidates = []
    for child in children(window):
        if text is not None and text not in (child["text"], _plain_text(child["text"])):
            continue
        if control_id is not None and child["id"] != control_id:
            continue
        if cls is not None and child["class"] != cls:
            continue
        candidates.append(child)
    if not candidates:
        raise HarnessError("no control with text=%r id=%r class=%r in window %s"
                           % (text, control_id, cls, _hwnd(window)))
    visible = [c for c in candidates if c["visible"]]
    return (visible or candidates)[0]


def listbox(window, control_id):
    """{"count", "cursel", "rows", "selected"} of a list box."""
    return probe("listbox", _hwnd(window), control_id)[0]


def cursor():
    """The Windows cursor position. SetCursorPos moves it without moving the X pointer."""
    position = probe("cursor")[0]
    return position["x"], position["y"]


def foreground():
    return probe("foreground")[0]


def buttons_down():
    """Which buttons the system holds down: {"left": bool, "right": bool}."""
    state = probe("buttons")[0]
    return {"left": state["left"], "right": state["right"]}


def dialog_units(window, x, y, w, h):
    """Pixels of a dialog-unit rectangle in this dialog: [left, top, right, bottom]."""
    return probe("dialogunits", _hwnd(window), x, y, w, h)[0]["rect"]


def layered(window):
    """{"alpha", "key", "flags", "lwa_alpha", "lwa_colorkey"}: the opacity and colour key a layered
    window gave the system with SetLayeredWindowAttributes."""
    return probe("layered", _hwnd(window))[0]


def post(window, message, wparam=0, lparam=0):
    probe("post", _hwnd(window), message, wparam, lparam)


def send(window, message, wparam=0, lparam=0):
    return probe("send", _hwnd(window), message, wparam, lparam)[0]["result"]


def press_button_by_command(dialog, control_id):
    """Presses a button, hidden ones too, by posting the WM_COMMAND it would send."""
    post(dialog, "WM_COMMAND", control_id, 0)


def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


# Pelagon's windows as the tests and the benchmark find them: the main dialog's title and script
# list, the file dialogs' name box, the message boxes' text and the outcomes they report.
MAIN_TITLE = "Pelagon"
LIST_ID = 1001
NAME_BOX_ID = 1152
MESSAGE_TEXT_ID = 0xFFFF
LOADED = "Mouse events loaded successfully"
SAVED = "Mouse events saved successfully"
LOAD_FAILED = "Failed to load mouse events"


def main_dialog():
    """Pelagon's main dialog when it is up and enabled, else None. Its message boxes share its
    title and class but have it as their owner."""
    for window in find_windows(title=MAIN_TITLE, cls="#32770"):
        if window["owner"] in ("0x0", "0") and window["enabled"]:
            return window
    return None


def message_boxes(main):
    """The message boxes the main dialog owns, topmost first."""
    return [w for w in find_windows(title=MAIN_TITLE, cls="#32770") if w["owner"] == main["hwnd"]]


def confirm_message(main, timeout=20.0, screenshot_path=None):
    """Waits for a message box of the main dialog, takes a screenshot of it when a path is given,
    closes it with its OK button and returns its text."""
    box = wait_until(lambda: (message_boxes(main) or [None])[0], timeout, "a message box", step=0.1)
    controls = children(box)
    texts = [c["text"] for c in controls if c["id"] == MESSAGE_TEXT_ID]
    if screenshot_path:
        screenshot(screenshot_path)
    ok = [c for c in controls if c["class"] == "Button" and c["text"] == "OK"]
    if len(ok) != 1 or not ok[0]["visible"]:
        raise HarnessError("message box without its one visible OK button: %r" % controls)
    raise_window(box)
    click_at(*centre(ok[0]["rect"]))
    wait_until(lambda: not any(w["hwnd"] == box["hwnd"] for w in message_boxes(main)), 10,
               "the message box closing", step=0.1)
    if len(texts) != 1:
        raise HarnessError("message box without its one text: %r" % texts)
    return texts[0]


def choose_file(main, title, path, screenshot_path=None, timeout=20.0):
    """In the main dialog's `title` file dialog, types the full path into the name box as a person
    does, takes a screenshot when a path is given, and presses Enter. Returns the name box as it
    was before the typing, so its text is the name the dialog offered. `timeout` bounds the
    dialog's coming and its going."""
    dialog = wait_window(title, timeout=timeout)
    if dialog["owner"] != main["hwnd"]:
        raise HarnessError("the %s dialog belongs to %s, not to the main dialog %s"
                           % (title, dialog["owner"], main["hwnd"]))
    name_box = find_control(dialog, control_id=NAME_BOX_ID)
    raise_window(dialog)
    click_at(*centre(name_box["rect"]))
    # Ctrl+A does not select the name box's text under Wine.
    key("End", "shift+Home")
    type_text(windows_path(path), delay_ms=8)
    if screenshot_path:
        screenshot(screenshot_path)
    key("Return")
    wait_window_gone(title, timeout=timeout)
    return name_box


def _file_through_dialog(main, button, title, path, expected, verb):
    """Clicks `button`, chooses `path` in the `title` file dialog, then OK on the message, which
    must be `expected`."""
    click_control(main, text=button)
    choose_file(main, title, path)
    message = confirm_message(main)
    if message != expected:
        raise HarnessError("%s %s said %r" % (verb, path, message))
    wait_until(main_dialog, 20, "the main dialog up and enabled", step=0.1)


def load_file(main, path):
    """Loads a .mev file as a person does: Load, the full path typed into the Open dialog's name
    box, Enter, then OK on the message that it loaded."""
    _file_through_dialog(main, "Load", "Open", path, LOADED, "loading")


def save_file(main, path):
    """Saves the list as a person does: Save, the full path typed into the Save dialog's name box,
    Enter, then OK on the message that it saved."""
    _file_through_dialog(main, "Save", "Save", path, SAVED, "saving")


# ---------------------------------------------------------------------------------------------
# X input


def xdotool(*args, timeout=10):
    code, out, err = session().run(["xdotool"] + [str(a) for a in args], timeout, what="xdotool " + str(args[0]))
    if code != 0:
        raise HarnessError("xdotool %s failed (exit %d): %s" % (" ".join(map(str, args)), code, err.strip()))
    return out


ROOT_SEARCH = ("--maxdepth", "0", "--name", "")


def x_windows(*criteria):
    """Ids of the X windows "xdotool search" finds with these criteria; [] when it finds none.
    xdotool exits 1 both when nothing matches and when it fails. Only a silent exit 1 means none,
    and then only if a search that must find the root window finds it: a broken tool must fail the
    test, not read as "no windows"."""
    command = ["xdotool", "search"] + [str(c) for c in criteria]
    code, out, err = session().run(command, 10, what="xdotool search")
    if code == 0 and out.split():
        return out.split()
    if code == 1 and not out.strip() and not err.strip():
        root_code, root_out, root_err = session().run(["xdotool", "search"] + list(ROOT_SEARCH), 10,
                                                      what="xdotool search")
        if root_code == 0 and root_out.split():
            return []
        raise HarnessError("xdotool search %s found nothing, and the search for the root window then failed "
                           "(exit %d, output %r): %s" % (" ".join(command[2:]), root_code, root_out, root_err.strip()))
    raise HarnessError("xdotool search %s failed (exit %d, output %r): %s"
                       % (" ".join(command[2:]), code, out, err.strip()))


def x_window_names(*criteria):
    """{X window id: title} of the windows x_windows finds. A window that went away between the
    search and the question is left out; one that is still there but has no answer fails."""
    names = {}
    for xid in x_windows(*criteria):
        code, out, err = session().run(["xdotool", "getwindowname", xid], 10, what="xdotool getwindowname")
        if code == 0:
            names[xid] = out.rstrip("\n")
        elif xid in x_windows(*criteria):
            raise HarnessError("xdotool getwindowname %s failed (exit %d): %s" % (xid, code, err.strip()))
    return names


def pointer():
    """The X pointer position."""
    out = xdotool("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def move_to(x, y):
    """Moves the X pointer there and waits until it is; a pointer already there is nudged away and
    back, since "mousemove --sync" to the current place never returns, and Wine's cursor may be
    elsewhere after SetCursorPos."""
    if pointer() == (x, y):
        xdotool("mousemove", "--sync", x + 1 if x == 0 else x - 1, y)
    xdotool("mousemove", "--sync", x, y)


def click_at(x, y, button=1):
    move_to(x, y)
    xdotool("click", button)


def raise_window(window, timeout=5.0):
    """Brings a top-level window to the top and activates it, as a user's click on it would.
    Without a window manager a window started later covers earlier ones. Done on the Windows side:
    Wine then restacks the X windows to match, whereas raising only the X window leaves Wine's own
    order behind and a click that follows at once can lose its button release."""
    window = _window_record(window)
    probe("raise", window["hwnd"])
    deadline = time.monotonic() + timeout
    while True:
        above = []
        for other in windows():
            if other["hwnd"] == window["hwnd"]:
                break
            if other["visible"] and not other["topmost"]:
                above.append(other["title"])
        if not above:
            return
        if time.monotonic() >= deadline:
            raise HarnessError("window %r still below %s after raising it" % (window["title"], above))
        time.sleep(0.05)


def click_control(window, text=None, control_id=None, button=1, raise_first=True):
    """Clicks the centre of a control of a top-level window; returns the control."""
    window = _window_record(window)
    control = find_control(window, text=text, control_id=control_id)
    if not control["visible"]:
        raise HarnessError("control %r (id %s) is hidden; press_button_by_command presses hidden buttons"
                           % (control["text"], control["id"]))
    if raise_first:
        raise_window(window)
    click_at(*centre(control["rect"]), button=button)
    return control


def key(*names, delay_ms=30):
    """Presses keys by X keysym name: key("Escape"), key("ctrl+s"), key("End", "shift+Home").
    Wine sees X keys only while one of its windows is under the pointer (there is no window manager
    to give one the X focus); it delivers them to its own foreground window."""
    xdotool("key", "--delay", delay_ms, *names)


def type_text(text, delay_ms=20):
    xdotool("type", "--delay", delay_ms, text, timeout=10 + len(text) * delay_ms / 1000.0)


# ---------------------------------------------------------------------------------------------
# Screenshots


def screenshot(path):
    """Saves the whole display as a PNG; returns the path."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    code, _, err = session().run(["import", "-window", "root", "-display", session().display, path], 30,
                                 what="import")
    if code != 0:
        raise HarnessError("screenshot failed: %s" % err.strip())
    return path


def image_stats(path):
    """(width, height, standard deviation of the pixel values in 0..1) of an image."""
    code, out, err = run_command(["identify", "-format", "%w %h %[fx:standard_deviation]", path], 30)
    if code != 0:
        raise HarnessError("identify %s failed: %s" % (path, err.strip()))
    width, height, deviation = out.split()
    return int(width), int(height), float(deviation)


def pixel(path, x, y):
    """(red, green, blue) of one pixel of an image, 0..255."""
    code, out, err = run_command(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"], 30)
    match = re.search(r"#([0-9A-Fa-f]{6})", out)
    if code != 0 or not match:
        raise HarnessError("reading pixel %d,%d of %s failed: %s" % (x, y, path, err.strip() or out))
    value = int(match.group(1), 16)
    return value >> 16, (value >> 8) & 0xFF, value & 0xFF


# ---------------------------------------------------------------------------------------------
# TargetWindow


class LogRecord:
    """One line of TargetWindow's log: time in microseconds, message name and its fields."""

    def __init__(self, line):
        parts = line.rstrip("\n").split("\t")
        self.time_us = int(parts[0])
        self.name = parts[1]
        self.fields = {}
        for part in parts[2:]:
            key, _, value = part.partition("=")
            self.fields[key] = int(value, 0)

    def __getattr__(self, key):
        try:
            return self.__dict__["fields"][key]
        except KeyError:
            raise AttributeError(key)

    @property
    def position(self):
        return self.fields.get("x"), self.fields.get("y")

    @property
    def screen_position(self):
        return self.fields.get("sx"), self.fields.get("sy")

    def __repr__(self):
        return "%d %s %s" % (self.time_us, self.name, " ".join("%s=%s" % kv for kv in self.fields.items()))


MOUSE_MESSAGES = {"WM_MOUSEMOVE", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_RBUTTONDOWN", "WM_RBUTTONUP",
                  "WM_MBUTTONDOWN", "WM_MBUTTONUP", "WM_XBUTTONDOWN", "WM_XBUTTONUP", "WM_MOUSEWHEEL",
                  "WM_MOUSEHWHEEL"}
KEY_MESSAGES = {"WM_KEYDOWN", "WM_KEYUP", "WM_SYSKEYDOWN", "WM_SYSKEYUP", "WM_CHAR", "WM_SYSCHAR"}


def read_log(path, missing_ok=False):
    """Complete lines of a TargetWindow log, parsed. A missing log fails unless missing_ok: read as
    empty, it would pass every check that no input arrived."""
    if missing_ok and not os.path.exists(path):
        return []
    try:
        handle = open(path, errors="replace")
    except OSError as error:
        raise HarnessError("cannot read the target's log: %s" % error)
    with handle:
        text = handle.read()
    return [LogRecord(line) for line in text.split("\n")[:-1] if line]


class Target:
    """A running TargetWindow and its log."""

    def __init__(self, program, log_path, title):
        self.program = program
        self.log_path = log_path
        self.title = title
        self.ready = None

    def records(self, names=None):
        # The log appears once the program has started; from its READY line on it must be there.
        records = read_log(self.log_path, missing_ok=self.ready is None)
        return [r for r in records if names is None or r.name in names]

    def input_records(self):
        return self.records(MOUSE_MESSAGES | KEY_MESSAGES)

    def wait_for(self, predicate, timeout=10.0, what="a log line"):
        """Waits until a log record satisfies predicate; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            for record in self.records():
                if predicate(record):
                    return record
            if time.monotonic() >= deadline:
                tail = "\n  ".join(map(repr, self.records()[-10:]))
                raise HarnessError("TargetWindow logged no %s within %s s; last lines:\n  %s" % (what, timeout, tail))
            if not self.program.running():
                raise HarnessError("TargetWindow exited (code %s) while waiting for %s"
                                   % (self.program.process.returncode, what))
            time.sleep(0.05)

    def window(self):
        return wait_window(self.title, pid=self.ready.pid)

    def kill(self):
        self.program.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


TARGET_TITLE = "Pelagon Target"
TARGET_DIALOG_TITLE = "Pelagon Target Dialog"


def unmanaged_target_exe(folder):
    """A copy of TargetWindow.exe under another name, which the session leaves unmanaged like every
    program but TargetWindow.exe. Over a managed window Wine moves the X pointer along with
    SetCursorPos and feeds that motion back in as an extra move up to about 10 ms later, which
    Windows never does; a target that times injected input runs unmanaged."""
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "UnmanagedTarget.exe")
    shutil.copyfile(target_window_exe(), exe)
    return exe


def start_target(log_path, title=None, rect=None, dialog=False, output_dir=None, timeout=20.0, exe=None):
    """Starts TargetWindow (full screen, at rect = (x, y, w, h), or its dialog) and waits until it
    is shown. exe names a copy of it to start instead."""
    if os.path.exists(log_path):
        os.remove(log_path)
    args = [log_path]
    if title:
        args += ["--title", title]
    if rect:
        args += ["--rect"] + [str(v) for v in rect]
    if dialog:
        args.append("--dialog")
    program = start_program(exe or target_window_exe(), args, os.path.splitext(os.path.basename(log_path))[0],
                            output_dir or os.path.dirname(log_path))
    target = Target(program, log_path, title or (TARGET_DIALOG_TITLE if dialog else TARGET_TITLE))
    try:
        target.ready = target.wait_for(lambda r: r.name == "READY", timeout, "READY line")
    except HarnessError:
        program.kill()
        raise
    return target


# ---------------------------------------------------------------------------------------------
# Small shared helpers


def wait_until(condition, timeout, what, step=0.02):
    """Polls condition() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("%s did not happen within %s s" % (what, timeout))
        time.sleep(step)


def mev_bytes(scripts):
    """The .mev file of a list of scripts, each a list of (time, x, y, action)."""
    data = struct.pack("<I", len(scripts))
    for script in scripts:
        data += struct.pack("<I", len(script))
        for event in script:
            data += struct.pack("<iiii", *event)
    return data


def read_mev(path):
    """The scripts of a .mev file, each a list of (time, x, y, action)."""
    with open(path, "rb") as handle:
        data = handle.read()
    count, = struct.unpack_from("<I", data, 0)
    offset, scripts = 4, []
    for _ in range(count):
        events, = struct.unpack_from("<I", data, offset)
        offset += 4
        scripts.append([struct.unpack_from("<iiii", data, offset + 16 * i) for i in range(events)])
        offset += 16 * events
    if offset != len(data):
        raise HarnessError("%s has %d bytes after its last script" % (path, len(data) - offset))
    return scripts


def windows_path(path):
    """The path as a Windows program under Wine sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------------------------------------
# Test cases


def artifacts_dir(test_name):
    """A test's artefact folder, emptied of what an earlier run left there."""
    path = os.path.join(artifacts_root(), test_name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path, exist_ok=True)
    return path


class E2ETestCase(unittest.TestCase):
    """Gives each test an artefact folder (self.artifacts), ends the programs it started, and on a
    failure saves a screenshot and the list of windows there."""

    def setUp(self):
        script = os.path.splitext(os.path.basename(sys.modules[type(self).__module__].__file__))[0]
        self.artifacts = artifacts_dir(os.path.join(script, self._testMethodName))
        self.addCleanup(kill_all_programs)
        self._problems_before = self._problem_count()

    def _problem_count(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(result.failures) + len(result.errors) if result is not None else 0

    def tearDown(self):
        # Runs before the cleanups end the programs, so the failing screen is still there.
        if self._problem_count() > self._problems_before:
            self._save_failure_evidence()

    def _save_failure_evidence(self):
        try:
            screenshot(os.path.join(self.artifacts, "failure.png"))
            with open(os.path.join(self.artifacts, "failure-windows.json"), "w") as handle:
                for window in windows():
                    handle.write(json.dumps(window) + "\n")
        except Exception as error:  # evidence is a courtesy; the failure itself is already reported
            print("could not save failure evidence: %s" % error)

    def path(self, name):
        """A file in this test's artefact folder."""
        return os.path.join(self.artifacts, name)

    def assertEventsEqual(self, actual, expected, what="events"):
        """Compares lists of tuples, naming the first difference."""
        if list(actual) == list(expected):
            return
        for index, (got, want) in enumerate(zip(actual, expected)):
            if got != want:
                self.fail("%s differ first at %d: got %r, expected %r\n got:      %r\n expected: %r"
                          % (what, index, got, want, actual, expected))
        self.fail("%s: got %d, expected %d\n got:      %r\n expected: %r"
                  % (what, len(actual), len(expected), actual, expected))


def main():
    """Runs the unittest cases of the calling script; exits non-zero on failure."""
    unittest.main(module="__main__", verbosity=2)
