"""A display of a test's own, with xev's window (x11-utils) logging what it receives: the X tests of
mevtool's players and peers share it."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import session  # noqa: E402


def read_text(path):
    with open(path, "rb") as handle:
        return handle.read().decode("latin-1")


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start(test, prefix, geometry, events):
    """Starts Xvfb on the first free display and xev's window at `geometry` selecting `events`
    (xev's -event masks), with cleanups on `test`; sets test.work, test.xvfb_log, test.display,
    test.env and test.xev_log, and returns once the window is mapped."""
    # Cleanups rather than tearDown, so that a setUp failing half-way still ends what it started.
    test.work = tempfile.TemporaryDirectory(prefix=prefix)
    test.addCleanup(test.work.cleanup)
    test.xvfb_log = session.StepLog(os.path.join(test.work.name, "xvfb.log"))
    test.addCleanup(test.xvfb_log.file.close)
    test.display, xvfb_pid = session.start_xvfb(test.xvfb_log)
    test.addCleanup(session.stop_pid, xvfb_pid, "Xvfb", test.display)
    test.env = dict(os.environ, DISPLAY=test.display)
    test.xev_log = os.path.join(test.work.name, "xev.log")
    masks = [argument for mask in events for argument in ("-event", mask)]
    with open(test.xev_log, "wb") as log:
        xev = subprocess.Popen(["xev", "-geometry", geometry] + masks, env=test.env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT)
    test.addCleanup(stop_process, xev)
    deadline = time.monotonic() + 20
    while "MapNotify" not in read_text(test.xev_log):
        test.assertIsNone(xev.poll(), "xev ended: " + read_text(test.xev_log))
        test.assertLess(time.monotonic(), deadline, "xev's window did not appear")
        time.sleep(0.05)
