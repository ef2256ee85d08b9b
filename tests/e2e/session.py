#!/usr/bin/env python3
"""Starts and stops the display session the end-to-end tests run in.

    session.py setup ENV_FILE [--logpixels N] [--keeper WinProbe.exe]
    session.py cleanup ENV_FILE

setup starts an Xvfb display and boots a fresh Wine prefix on it, then writes ENV_FILE as shell
KEY=value lines (DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, XVFB_PID, LOGPIXELS) for the
tests and tests/wine-run.sh. The environment variable PELAGON_LOGPIXELS stands in for --logpixels.
With --keeper, "WinProbe.exe hold" runs for the whole session so that Wine's desktop process
stays up between tests instead of being started again, with its output, by each test's program.
cleanup ends the Wine programs of that prefix, its wineserver and Xvfb, and removes the prefix and
ENV_FILE. Everything the steps print goes to a log file beside ENV_FILE.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FIRST_DISPLAY = 90
LAST_DISPLAY = 189
PREFIX_NAME_START = "pelagon-wine-"
# No Mono or Gecko installer prompts in a fresh prefix.
WINE_DLL_OVERRIDES = "mscoree,mshtml="


class SetupError(Exception):
    pass


def log_path_for(env_file):
    return os.path.splitext(env_file)[0] + ".log"


class StepLog:
    def __init__(self, path, mode="a"):
        self.path = path
        self.file = open(path, mode, buffering=1)

    def note(self, text):
        self.file.write("[session %s] %s\n" % (time.strftime("%H:%M:%S"), text))

    def tail(self, lines=40):
        self.file.flush()
        with open(self.path, errors="replace") as handle:
            return "".join(handle.readlines()[-lines:])


def read_env_file(path):
    values = {}
    with open(path) as handle:
        for line in handle:
            key, sep, value = line.strip().partition("=")
            if sep and key:
                parts = shlex.split(value)
                values[key] = parts[0] if parts else ""
    return values


def write_env_file(path, values):
    temporary = path + ".tmp"
    with open(temporary, "w") as handle:
        for key, value in values.items():
            handle.write("%s=%s\n" % (key, shlex.quote(str(value))))
    os.replace(temporary, path)


def wine_environment(display, prefix):
    env = dict(os.environ)
    env.update(DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES=WINE_DLL_OVERRIDES)
    return env


def run_step(log, what, command, env, timeout):
    log.note("%s: %s" % (what, " ".join(command)))
    started = time.monotonic()
    try:
        # Output to the log file, never to a pipe: Wine's background processes inherit it and
        # would hold a pipe open long after the step ends.
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=log.file,
                                stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise SetupError("%s did not finish within %d s" % (what, timeout))
    log.note("%s: exit %d after %.1f s" % (what, result.returncode, time.monotonic() - started))
    if result.returncode != 0:
        raise SetupError("%s failed with exit code %d" % (what, result.returncode))


def display_is_free(number):
    """No live server holds the display. A server killed outright (the tests of a lost display do
    that) leaves its lock and socket behind; a new Xvfb takes over a lock whose owner is gone."""
    if os.path.exists("/tmp/.X%d-lock" % number):
        owner = lock_owner(number)
        return owner is not None and not process_alive(owner)
    return not os.path.exists("/tmp/.X11-unix/X%d" % number)


def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    # A zombie has ended but still has its number.
    try:
        with open("/proc/%d/stat" % pid) as handle:
            return handle.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def unused_display():
    """A display number no server holds, counted from the top of the range so that it stays clear
    of the ones the sessions start with."""
    return next(number for number in range(LAST_DISPLAY, FIRST_DISPLAY, -1) if display_is_free(number))


def display_answers(display):
    try:
        return subprocess.run(["xdpyinfo", "-display", display], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def start_xvfb(log, extra_arguments=()):
    """Starts Xvfb on the first free display, with extra_arguments after the usual ones;
    returns (display, pid)."""
    for number in range(FIRST_DISPLAY, LAST_DISPLAY + 1):
        if not display_is_free(number):
            continue
        display = ":%d" % number
        log.note("starting Xvfb on %s" % display)
        # A session of its own, so Xvfb outlives this setup process and ctest's process group.
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"] +
                                list(extra_arguments),
                                stdin=subprocess.DEVNULL, stdout=log.file, stderr=subprocess.STDOUT,
                                start_new_session=True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if xvfb.poll() is not None:
                break  # lost a race for this display to someone else: try the next one
            # The lock names the server that owns the display; another one may have won the race.
            if display_answers(display) and lock_owner(number) == xvfb.pid:
                return display, xvfb.pid
            time.sleep(0.1)
        if xvfb.poll() is None:
            stop_pid(xvfb.pid, "Xvfb", display)
            raise SetupError("Xvfb on %s did not answer within 20 s" % display)
    raise SetupError("no free X display between :%d and :%d" % (FIRST_DISPLAY, LAST_DISPLAY))


def lock_owner(number):
    try:
        with open("/tmp/.X%d-lock" % number) as handle:
            return int(handle.read().strip())
    except (OSError, ValueError):
        return None


def process_arguments(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as handle:
            return [part.decode(errors="replace") for part in handle.read().split(b"\0")]
    except OSError:
        return None


def process_command(pid):
    arguments = process_arguments(pid)
    return arguments[0] if arguments else None


def stop_pid(pid, expected_name, expected_argument):
    """Ends one process we started, after checking the pid still names it."""
    arguments = process_arguments(pid)
    if not arguments or os.path.basename(arguments[0]) != expected_name or expected_argument not in arguments:
        return
    for sig, wait in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 2.0)):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            try:
                # Reaps it when it is our child; otherwise just tells whether it is gone.
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    return
            except ChildProcessError:
                pass
            if process_command(pid) is None:
                return
            time.sleep(0.05)


def prefix_processes(prefix):
    """Pids of the processes running in this Wine prefix (the wineserver, services, programs)."""
    pids = []
    marker = ("WINEPREFIX=" + prefix).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as handle:
                if marker in handle.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


def stop_wine(log, prefix, env):
    try:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=log.file,
                       stderr=subprocess.STDOUT, timeout=15)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=log.file,
                       stderr=subprocess.STDOUT, timeout=15)
    except subprocess.TimeoutExpired:
        log.note("wineserver did not stop in time")
    # Whatever still runs in the prefix has lost its server and can only be a leftover.
    for pid in prefix_processes(prefix):
        log.note("killing leftover process %d (%s)" % (pid, process_command(pid)))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def remove_prefix(log, prefix):
    # Only ever a folder this script made.
    if prefix and os.path.basename(prefix.rstrip("/")).startswith(PREFIX_NAME_START) and os.path.isdir(prefix):
        log.note("removing %s" % prefix)
        shutil.rmtree(prefix, ignore_errors=True)


def set_logpixels(log, env, value, timeout=60):
    run_step(log, "set LogPixels", ["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                    "/t", "REG_DWORD", "/d", str(int(value)), "/f"], env, timeout)


def start_keeper(log, env, keeper):
    log.note("starting %s hold" % keeper)
    # Wine fails about one program start in 5,000 before the program runs, hence a second try.
    for attempt in (1, 2):
        process = subprocess.Popen(["wine", keeper, "hold"], env=env, stdin=subprocess.DEVNULL, stdout=log.file,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        # Returns once the desktop is up, which the keeper asked for.
        run_step(log, "wait for the desktop", ["wine", keeper, "windows"], env, 60)
        # "hold" never ends by itself: a keeper that is gone failed, and the session would go on
        # without it.
        if process.poll() is None:
            return
        log.note("%s hold ended with exit code %d" % (keeper, process.returncode))
    raise SetupError("%s hold ended twice, the last time with exit code %d" % (keeper, process.returncode))


def setup(env_file, logpixels, keeper):
    started = time.monotonic()
    if os.path.exists(env_file):
        cleanup(env_file)  # what an interrupted run left behind
    log = StepLog(log_path_for(env_file), "w")
    log.note("setup for %s" % env_file)
    display = prefix = xvfb_pid = None
    try:
        display, xvfb_pid = start_xvfb(log)
        prefix = tempfile.mkdtemp(prefix=PREFIX_NAME_START)
        env = wine_environment(display, prefix)
        # A persistent server from the start: the system services stay up for the whole session,
        # so each test's program starts quickly and nothing needs shutting down between tests.
        run_step(log, "start wineserver", ["wineserver", "-p"], env, 30)
        # The first Wine command initialises the new prefix itself, as "wineboot -i" would. An
        # explicit "wineboot -i" under a persistent server initialised it twice, left a second set
        # of services running and made the next program start take 10 s.
        # Unmanaged windows: without a window manager, hiding a managed window freezes its program
        # for about 2 s. Undecorated: Wine draws captions itself, so screenshots show them.
        for name in ("Managed", "Decorated"):
            run_step(log, "set " + name, ["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", name,
                                          "/d", "N", "/f"], env, 180)
        # The test target alone is managed: Wine raises a focused unmanaged window above all others,
        # topmost ones included, so the full-screen target would cover a caption shown over it.
        run_step(log, "set Managed for the target", ["wine", "reg", "add",
                                                     r"HKCU\Software\Wine\AppDefaults\TargetWindow.exe\X11 Driver",
                                                     "/v", "Managed", "/d", "Y", "/f"], env, 180)
        if logpixels:
            set_logpixels(log, env, logpixels)
        if keeper:
            start_keeper(log, env, keeper)
        write_env_file(env_file, {
            "DISPLAY": display,
            "WINEPREFIX": prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": WINE_DLL_OVERRIDES,
            "XVFB_PID": xvfb_pid,
            "LOGPIXELS": logpixels or 96,
        })
    except (SetupError, OSError) as error:
        log.note("setup failed: %s" % error)
        sys.stderr.write("session setup failed: %s\nlog %s ends:\n%s" % (error, log.path, log.tail()))
        if prefix:
            stop_wine(log, prefix, wine_environment(display, prefix))
            remove_prefix(log, prefix)
        if xvfb_pid:
            stop_pid(xvfb_pid, "Xvfb", display)
        return 1
    elapsed = time.monotonic() - started
    log.note("setup done in %.1f s" % elapsed)
    print("wine session on %s, prefix %s, ready in %.1f s" % (display, prefix, elapsed))
    return 0


def cleanup(env_file):
    if not os.path.exists(env_file):
        print("no session to clean up (%s does not exist)" % env_file)
        return 0
    log = StepLog(log_path_for(env_file))
    values = read_env_file(env_file)
    prefix = values.get("WINEPREFIX")
    display = values.get("DISPLAY", "")
    log.note("cleanup of %s on %s" % (prefix, display))
    if prefix:
        stop_wine(log, prefix, wine_environment(display, prefix))
        remove_prefix(log, prefix)
    if values.get("XVFB_PID", "").isdigit():
        stop_pid(int(values["XVFB_PID"]), "Xvfb", display)
    os.remove(env_file)
    log.note("cleanup done")
    print("wine session on %s cleaned up" % display)
    return 0


def main():
    parser = argparse.ArgumentParser(description="Xvfb + Wine session for the end-to-end tests")
    parser.add_argument("command", choices=["setup", "cleanup"])
    parser.add_argument("env_file")
    parser.add_argument("--logpixels", type=int, default=int(os.environ.get("PELAGON_LOGPIXELS") or 0),
                        help="screen DPI for Wine programs (HKCU\\Control Panel\\Desktop LogPixels)")
    parser.add_argument("--keeper", help="WinProbe.exe, run with \"hold\" for the whole session")
    args = parser.parse_args()
    env_file = os.path.abspath(args.env_file)
    if args.command == "setup":
        return setup(env_file, args.logpixels, args.keeper)
    return cleanup(env_file)


if __name__ == "__main__":
    sys.exit(main())
