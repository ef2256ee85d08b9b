#!/usr/bin/env python3
"""Checks the end-to-end harness itself against TargetWindow: X input arrives where and in the
order it was sent, WinProbe reports windows, controls and list boxes as they are, and screenshots
show the screen."""

import os
import shutil
import time

import harness
from harness import E2ETestCase, HarnessError

SCREEN = (1280, 1024)
VK_SHIFT = 16

# Each step: what to do, and the messages TargetWindow must log for it as
# (message, client x, client y, code) with code the virtual key, the character or the wheel delta.
INPUT_STEPS = [
    ("move", (200, 150), [("WM_MOUSEMOVE", 200, 150, None)]),
    ("click", (640, 512, 1), [("WM_MOUSEMOVE", 640, 512, None), ("WM_LBUTTONDOWN", 640, 512, None),
                              ("WM_LBUTTONUP", 640, 512, None)]),
    ("click", (1000, 800, 3), [("WM_MOUSEMOVE", 1000, 800, None), ("WM_RBUTTONDOWN", 1000, 800, None),
                               ("WM_RBUTTONUP", 1000, 800, None)]),
    ("click", (0, 1023, 2), [("WM_MOUSEMOVE", 0, 1023, None), ("WM_MBUTTONDOWN", 0, 1023, None),
                             ("WM_MBUTTONUP", 0, 1023, None)]),
    ("click", (1279, 0, 1), [("WM_MOUSEMOVE", 1279, 0, None), ("WM_LBUTTONDOWN", 1279, 0, None),
                             ("WM_LBUTTONUP", 1279, 0, None)]),
    ("click", (300, 300, 4), [("WM_MOUSEMOVE", 300, 300, None), ("WM_MOUSEWHEEL", 300, 300, 120)]),
    ("key", "a", [("WM_KEYDOWN", 300, 300, ord("A")), ("WM_CHAR", 300, 300, ord("a")),
                  ("WM_KEYUP", 300, 300, ord("A"))]),
    # xdotool lets go of the modifier first.
    ("key", "shift+b", [("WM_KEYDOWN", 300, 300, VK_SHIFT), ("WM_KEYDOWN", 300, 300, ord("B")),
                        ("WM_CHAR", 300, 300, ord("B")), ("WM_KEYUP", 300, 300, VK_SHIFT),
                        ("WM_KEYUP", 300, 300, ord("B"))]),
]

# Buttons of the target dialog as laid out in TargetWindow.rc: id, text, visible, dialog units.
DIALOG_BUTTONS = [
    (1001, "&Add row", True, (140, 7, 50, 14)),
    (1003, "&Message", True, (140, 25, 50, 14)),
    (1002, "Hidden", False, (140, 43, 50, 14)),
    (1, "Close", True, (140, 99, 50, 14)),
]
DIALOG_TITLE = harness.TARGET_DIALOG_TITLE

WINE_RUN = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(harness.__file__)), "..", "wine-run.sh"))
# WinProbe arguments, exit code, text its output must hold.
WINE_RUN_CASES = [
    (["cursor"], 0, '"x":'),
    (["wait-window", "No Such Window", "100"], 1, ""),
    (["no-such-command"], 2, ""),
]
LIST_ID = 1000


def summary(record):
    code = None
    for key in ("vk", "char", "delta"):
        if key in record.fields:
            code = record.fields[key]
    return (record.name, record.x, record.y, code)


def wait_for_count(target, count, timeout=10.0):
    """Input records once at least count have arrived, plus any that trail them."""
    target.wait_for(lambda _: len(target.input_records()) >= count, timeout, "%d input messages" % count)
    time.sleep(0.3)
    return target.input_records()


class TargetWindowInput(E2ETestCase):
    def test_moves_clicks_wheel_and_keys_arrive_in_order_at_their_positions(self):
        target = harness.start_target(self.path("target.log"))
        harness.move_to(5, 5)
        target.wait_for(lambda r: r.name == "WM_MOUSEMOVE" and r.position == (5, 5), what="move to 5,5")
        before = len(target.input_records())

        expected = []
        for action, argument, messages in INPUT_STEPS:
            if action == "move":
                harness.move_to(*argument)
            elif action == "click":
                harness.click_at(*argument)
            else:
                harness.key(argument)
            expected += messages

        records = wait_for_count(target, before + len(expected))[before:]
        self.assertEventsEqual([summary(r) for r in records], expected, "logged input")
        self.assertEqual([r.screen_position for r in records], [r.position for r in records],
                         "a full-screen window's client and screen positions differ")
        times = [r.time_us for r in records]
        self.assertEqual(times, sorted(times), "log times go backwards")

    def test_placed_window_logs_client_positions_and_takes_focus_when_clicked(self):
        lower = harness.start_target(self.path("lower.log"), title="Lower Target")
        placed = harness.start_target(self.path("placed.log"), title="Placed Target", rect=(100, 200, 400, 300))
        window = placed.window()
        self.assertEqual(window["rect"], [100, 200, 500, 500])
        self.assertEqual(window["client"], [100, 200, 500, 500])
        self.assertEqual((window["class"], window["visible"], window["topmost"]),
                         ("PelagonTargetWindow", True, False))
        self.assertEqual(int(window["hwnd"], 16), placed.ready.hwnd)

        # A click gives the clicked window the focus and brings it to the top, so the placed
        # window has to be raised again before it can be clicked.
        for target, point in ((lower, (50, 60)), (placed, (150, 250)), (lower, (700, 700))):
            if target is placed:
                harness.raise_window(window)
            harness.click_at(*point)
            target.wait_for(lambda r: r.name == "WM_LBUTTONUP" and r.screen_position == point,
                            what="click at %s" % (point,))
            self.assertEqual(harness.cursor(), point)
            self.assertEqual(int(harness.foreground()["hwnd"], 16), target.ready.hwnd,
                             "foreground after a click at %s" % (point,))

        up = [r for r in placed.records() if r.name == "WM_LBUTTONUP"]
        self.assertEqual([(r.position, r.screen_position) for r in up], [((50, 50), (150, 250))])

    def test_raised_window_receives_the_clicks_of_the_window_that_covered_it(self):
        lower = harness.start_target(self.path("lower.log"), title="Lower Target")
        upper = harness.start_target(self.path("upper.log"), title="Upper Target")
        harness.click_at(400, 400)
        upper.wait_for(lambda r: r.name == "WM_LBUTTONUP", what="click on the upper window")

        harness.raise_window(lower.window())
        harness.click_at(410, 410)
        lower.wait_for(lambda r: r.name == "WM_LBUTTONUP" and r.position == (410, 410), what="click after raise")
        self.assertEqual([r.position for r in upper.records() if r.name == "WM_LBUTTONUP"], [(400, 400)])

    def test_a_log_gone_after_the_start_fails_instead_of_reading_as_no_input(self):
        target = harness.start_target(self.path("target.log"))
        self.assertEqual(target.records()[0].name, "READY")
        os.remove(target.log_path)
        with self.assertRaisesRegex(HarnessError, "cannot read the target's log"):
            target.records()

    def test_closed_target_exits_and_its_window_is_gone(self):
        target = harness.start_target(self.path("target.log"), title="Closing Target")
        harness.post(target.window(), "WM_CLOSE")
        self.assertEqual(target.program.wait(10), 0)
        self.assertEqual(harness.find_windows("Closing Target"), [])
        self.assertEqual(target.records()[-1].name, "CLOSE")


class WinProbeOnADialog(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.target = harness.start_target(self.path("dialog.log"), dialog=True)
        self.dialog = self.target.window()

    def test_children_report_each_control_with_its_text_id_and_visibility(self):
        controls = {c["id"]: c for c in harness.children(self.dialog)}
        for control_id, text, visible, _ in DIALOG_BUTTONS:
            with self.subTest(control=text):
                self.assertIn(control_id, controls)
                self.assertEqual((controls[control_id]["class"], controls[control_id]["text"],
                                  controls[control_id]["visible"]), ("Button", text, visible))
        self.assertEqual((controls[LIST_ID]["class"], controls[LIST_ID]["visible"]), ("ListBox", True))

    def test_dialog_units_give_the_pixel_rectangles_of_the_template(self):
        left, top = self.dialog["client"][:2]
        controls = {c["id"]: c for c in harness.children(self.dialog)}
        for control_id, text, _, units in DIALOG_BUTTONS:
            with self.subTest(control=text):
                mapped = harness.dialog_units(self.dialog, *units)
                on_screen = [mapped[0] + left, mapped[1] + top, mapped[2] + left, mapped[3] + top]
                self.assertEqual(on_screen, controls[control_id]["rect"])

    def test_list_rows_and_selection_follow_clicks_and_hidden_commands(self):
        self.assertEqual(harness.listbox(self.dialog, LIST_ID),
                         dict(hwnd=harness.find_control(self.dialog, control_id=LIST_ID)["hwnd"], count=3, cursel=1,
                              rows=["Mouse Set 1", "Mouse Set 2", "Mouse Set 3"], selected=[False, True, False]))

        harness.click_control(self.dialog, text="Add row")
        self.target.wait_for(lambda r: r.name == "COMMAND" and r.id == 1001, what="Add row command")
        harness.press_button_by_command(self.dialog, 1002)
        self.target.wait_for(lambda r: r.name == "COMMAND" and r.id == 1002, what="Hidden command")

        rows = harness.listbox(self.dialog, LIST_ID)
        self.assertEqual((rows["rows"][3:], rows["cursel"]), (["Mouse Set 4", "Hidden pressed"], 4))
        with self.assertRaisesRegex(HarnessError, "hidden"):
            harness.click_control(self.dialog, text="Hidden")

    def test_message_box_is_told_from_its_owner_and_closed_by_its_button(self):
        harness.click_control(self.dialog, text="Message")
        box = harness.wait_window(DIALOG_TITLE, cls="#32770", enabled=True)
        self.assertNotEqual(box["hwnd"], self.dialog["hwnd"])
        self.assertEqual([w["hwnd"] for w in harness.find_windows(DIALOG_TITLE, enabled=False)], [self.dialog["hwnd"]])
        self.assertEqual(box["owner"], self.dialog["hwnd"])

        harness.click_control(box, text="OK")
        self.target.wait_for(lambda r: r.name == "MESSAGEBOX_CLOSED", what="message box closed")
        remaining = harness.find_windows(DIALOG_TITLE)
        self.assertEqual([(w["hwnd"], w["enabled"]) for w in remaining], [(self.dialog["hwnd"], True)])

    def test_close_button_ends_the_program(self):
        harness.click_control(self.dialog, text="Close")
        self.assertEqual(self.target.program.wait(10), 0)
        harness.wait_window_gone(DIALOG_TITLE, timeout=5)
        self.assertEqual((self.target.records()[-1].name, self.target.records()[-1].result), ("CLOSE", 1))


# Stands in for wine: fails the way Wine fails at start the first FAILURES times, then runs it.
FAILING_WINE = """#!/bin/sh
count=$(cat "$SHIM_COUNT_FILE" 2>/dev/null || echo 0)
echo $((count + 1)) > "$SHIM_COUNT_FILE"
if [ "$count" -lt "$SHIM_FAILURES" ]; then
    echo "wine: failed to map the shared user data: c0000018" >&2
    exit 1
fi
exec "$REAL_WINE" "$@"
"""


class StartFailureRetry(E2ETestCase):
    """Wine fails about one start in 5,000 before the program runs; every way of starting a
    program starts it once more, and only once."""

    def failing_wine(self, failures):
        folder = self.path("failing-wine-%d" % failures)
        os.makedirs(folder, exist_ok=True)
        shim = os.path.join(folder, "wine")
        with open(shim, "w") as handle:
            handle.write(FAILING_WINE)
        os.chmod(shim, 0o755)
        count_file = os.path.join(folder, "starts")
        with open(count_file, "w") as handle:
            handle.write("0")
        env = dict(harness.session().env)
        env.update(PATH=folder + os.pathsep + env["PATH"], SHIM_FAILURES=str(failures), SHIM_COUNT_FILE=count_file,
                   REAL_WINE=shutil.which("wine"))
        return env, count_file

    def with_session_env(self, env):
        saved = harness.session().env
        harness.session().env = env
        self.addCleanup(setattr, harness.session(), "env", saved)

    @staticmethod
    def starts(count_file):
        with open(count_file) as handle:
            return int(handle.read())

    def test_probe_starts_again_once(self):
        for failures, succeeds in ((1, True), (2, False)):
            with self.subTest(failures=failures):
                env, count_file = self.failing_wine(failures)
                self.with_session_env(env)
                if succeeds:
                    self.assertIn("x", harness.probe("cursor")[0])
                else:
                    with self.assertRaisesRegex(HarnessError, "shared user data"):
                        harness.probe("cursor")
                self.assertEqual(self.starts(count_file), 2)

    def test_a_wine_failure_is_no_answer_of_the_probe(self):
        # Waiting for a window to go reads the probe's "timed out" as the window staying; Wine
        # failing to run the probe at all must not read the same way.
        env, _ = self.failing_wine(2)
        self.with_session_env(env)
        with self.assertRaisesRegex(HarnessError, "shared user data"):
            harness.wait_window_gone("No Such Window", timeout=1)

    def test_wine_run_starts_again_once(self):
        for failures, code in ((1, 0), (2, 1)):
            with self.subTest(failures=failures):
                env, count_file = self.failing_wine(failures)
                env["PELAGON_SESSION_ENV"] = harness.session().env_file
                result = harness.run_command([WINE_RUN, harness.winprobe_exe(), "cursor"], 60, env=env)
                self.assertEqual((result[0], self.starts(count_file)), (code, 2), result[2])

    def test_started_program_starts_again_once(self):
        env, count_file = self.failing_wine(1)
        self.with_session_env(env)
        target = harness.start_target(self.path("target.log"))
        self.assertEqual((target.ready.name, self.starts(count_file)), ("READY", 2))


# Stands in for xdotool: breaks one of its commands the way STUB_MODE says, runs the rest.
BROKEN_XDOTOOL = """#!/bin/sh
if [ "$1" = "$STUB_COMMAND" ]; then
    case "$STUB_MODE" in
        error) echo "Error: Can't open display: (null)" >&2; exit 1 ;;
        silent) exit 1 ;;
        status) exit 2 ;;
    esac
fi
exec "$REAL_XDOTOOL" "$@"
"""

# Broken command, how it breaks, what the error must say.
BROKEN_XDOTOOL_CASES = [
    ("search", "error", "Can't open display"),
    ("search", "status", "exit 2"),
    ("search", "silent", "root window"),
    ("getwindowname", "error", "Can't open display"),
]


class XWindowSearch(E2ETestCase):
    """xdotool exits 1 when a search finds nothing and also when it fails: only the first is an
    answer, the second fails the test."""

    def setUp(self):
        super().setUp()
        self.target = harness.start_target(self.path("target.log"))

    def broken_xdotool(self, command, mode):
        folder = self.path("broken-xdotool")
        os.makedirs(folder, exist_ok=True)
        stub = os.path.join(folder, "xdotool")
        with open(stub, "w") as handle:
            handle.write(BROKEN_XDOTOOL)
        os.chmod(stub, 0o755)
        env = dict(harness.session().env)
        env.update(PATH=folder + os.pathsep + env["PATH"], STUB_COMMAND=command, STUB_MODE=mode,
                   REAL_XDOTOOL=shutil.which("xdotool"))
        saved = harness.session().env
        harness.session().env = env
        self.addCleanup(setattr, harness.session(), "env", saved)

    def test_search_names_the_shown_windows_and_answers_none_for_a_process_without_any(self):
        names = harness.x_window_names("--onlyvisible", "--pid", self.target.program.pid)
        self.assertEqual(list(names.values()), [harness.TARGET_TITLE])
        # This test's own process has no windows.
        self.assertEqual(harness.x_windows("--onlyvisible", "--pid", os.getpid()), [])
        self.assertEqual(harness.x_window_names("--onlyvisible", "--pid", os.getpid()), {})

    def test_a_failing_xdotool_fails_the_search(self):
        for command, mode, message in BROKEN_XDOTOOL_CASES:
            with self.subTest(command=command, mode=mode):
                self.broken_xdotool(command, mode)
                for pid in (self.target.program.pid, os.getpid()):
                    if command == "getwindowname" and pid == os.getpid():
                        continue  # nothing found, so no name asked for
                    with self.assertRaisesRegex(HarnessError, message):
                        harness.x_window_names("--onlyvisible", "--pid", pid)


class SessionChecks(E2ETestCase):
    def test_screenshot_shows_the_whole_screen_with_the_grey_target(self):
        harness.start_target(self.path("target.log"))
        path = harness.screenshot(self.path("screen.png"))
        width, height, deviation = harness.image_stats(path)
        screen = harness.probe("dpi")[0]
        self.assertEqual([(width, height), (screen["screen_w"], screen["screen_h"])], [SCREEN, SCREEN],
                         "the screenshot and the screen Windows programs see")
        self.assertGreater(deviation, 0.001, "the screenshot is one flat colour")
        self.assertEqual(harness.pixel(path, 10, 10), (128, 128, 128))

    def test_wine_run_passes_the_programs_output_and_exit_code_through(self):
        for arguments, code, text in WINE_RUN_CASES:
            with self.subTest(arguments=arguments):
                result = harness.run_command([WINE_RUN, harness.winprobe_exe()] + arguments, 60, env=os.environ)
                self.assertEqual(result[0], code, result[2])
                self.assertIn(text, result[1])

    def test_wine_run_finds_the_session_from_the_working_folder_or_refuses_to_run(self):
        env = {k: v for k, v in os.environ.items() if k != "PELAGON_SESSION_ENV"}
        below_session = os.path.join(os.path.dirname(harness.session().env_file), "tests")
        for folder, code in ((below_session, 0), ("/", 125)):
            with self.subTest(folder=folder):
                result = harness.run_command([WINE_RUN, harness.winprobe_exe(), "cursor"], 60, env=env, cwd=folder)
                self.assertEqual(result[0], code, result[2])

    def test_logpixels_change_reaches_programs_started_after_it(self):
        original = int(harness.session().values.get("LOGPIXELS", 96))
        self.addCleanup(harness.session().set_logpixels, original)
        running = harness.start_target(self.path("running.log"), title="Running Target")
        changed = 144 if original != 144 else 120

        harness.session().set_logpixels(changed)
        self.assertEqual(harness.probe("dpi")[0]["logpixelsx"], changed)
        started_after = harness.start_target(self.path("after.log"), title="Started After")
        self.assertEqual(started_after.ready.logpixels, changed)

        harness.post(running.window(), "WM_APP")
        dpi = running.wait_for(lambda r: r.name == "DPI", what="DPI line")
        self.assertEqual((running.ready.logpixels, dpi.logpixels), (original, original))


if __name__ == "__main__":
    harness.main()
