"""The pure parts of the stop latency, long use and sustained capture measurements: the spreads,
what counts as a stop that never happened, the intervals of a stop, the growth per cycle, the
stop log's lines, and the sustained capture's points, per-minute hook figures and memory rule.

Runs anywhere: nothing here starts Wine, a display or a load generator.

    python3 -m unittest -v tests/bench/test_stop_figures.py
"""

import json
import os
import re
import sys
import tempfile
import unittest

BENCH = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
sys.path[:0] = [os.path.join(BENCH, "summaries"), os.path.join(BENCH, "wine")]

import summarise_stops  # noqa: E402
import wine_long_use as long_use  # noqa: E402
import wine_run_file as run_file  # noqa: E402
import wine_stop_report as stop_report  # noqa: E402
import wine_stop_watch as stop_watch  # noqa: E402
import wine_stopping as stopping  # noqa: E402
import wine_sustained as sustained  # noqa: E402


def press(press_us=1000000, esc_us=1000090, worker_us=1001400, handled_us=1001600, caption_hidden_us=1002000,
          shown_us=1002900, unhooked_us=1003000, **more):
    stop = {"press_us": press_us, "esc_us": esc_us, "worker_us": worker_us, "handled_us": handled_us,
            "caption_hidden_us": caption_hidden_us, "shown_us": shown_us, "unhooked_us": unhooked_us}
    stop.update(more)
    return stop


class StopSpreadTest(unittest.TestCase):
    def test_median_p99_and_maximum_in_milliseconds_from_microseconds(self):
        # 1..200 ms: the median halfway between 100 and 101, the 99th percentile the 198th value.
        cases = [
            ([ms * 1000 for ms in range(1, 201)], {"count": 200, "median_ms": 100.5, "p99_ms": 198.0, "max_ms": 200.0}),
            # 1..199: an odd count, the 99th percentile the 198th (ceil of 197.01).
            ([ms * 1000 for ms in range(199, 0, -1)], {"count": 199, "median_ms": 100.0, "p99_ms": 198.0,
                                                        "max_ms": 199.0}),
            # One far outlier among 100 equal values is the maximum but not the 99th percentile.
            ([2000] * 99 + [500000], {"count": 100, "median_ms": 2.0, "p99_ms": 2.0, "max_ms": 500.0}),
            ([None, 3000, None], {"count": 1, "median_ms": 3.0, "p99_ms": 3.0, "max_ms": 3.0}),
            ([], {"count": 0, "median_ms": None, "p99_ms": None, "max_ms": None}),
        ]
        for values, expected in cases:
            with self.subTest(values=values[:3]):
                self.assertEqual(stop_watch.stop_spread(values), expected)


class StopOutcomeTest(unittest.TestCase):
    def test_each_press_is_stopped_missed_or_never_delivered(self):
        cases = [
            ("stopped", press()),
            ("stopped, StopWatch's hook missed the key but Pelagon's saw it", press(press_us=None)),
            ("key_not_delivered", press(press_us=None, esc_us=None, shown_us=None, unhooked_us=None)),
            ("missed", press(esc_us=None)),
            ("missed", press(shown_us=None, unhooked_us=None)),
            ("missed", press(ran_to_end=True)),
            ("stopped", press(ran_to_end=False)),
        ]
        for expected, stop in cases:
            with self.subTest(expected=expected, stop=stop):
                self.assertEqual(stopping.stop_outcome(stop), expected.split(",")[0])

    def test_summary_counts_every_kind_and_times_only_stopped_presses(self):
        stops = [press(), press(shown_us=1012000, unhooked_us=1012100), press(ran_to_end=True, shown_us=9000000),
                 press(press_us=None, esc_us=None, shown_us=None, unhooked_us=None), press(esc_us=None)]
        summary = stopping.summarise_stops(stops)
        self.assertEqual((summary["presses"], summary["stopped"], summary["missed"], summary["key_not_delivered"],
                          summary["never_stopped"]), (5, 2, 2, 1, 3))
        # Only the two stopped presses: 2.9 and 12.0 ms to the dialog.
        self.assertEqual(summary["intervals"]["to_dialog_us"],
                         {"count": 2, "median_ms": 7.45, "p99_ms": 12.0, "max_ms": 12.0})
        self.assertEqual(summary["intervals"]["hook_to_hook_us"]["max_ms"], 0.09)


class StopIntervalsTest(unittest.TestCase):
    def test_intervals_count_from_the_press_stopwatch_saw(self):
        intervals = stopping.stop_intervals(press(last_event_us=1001200, xdotool_start_us=996500))
        self.assertEqual(intervals, {"to_dialog_us": 2900, "to_hooks_removed_us": 3000, "hook_to_hook_us": 90,
                                     "esc_to_worker_end_us": 1310, "message_to_handler_us": 200,
                                     "caption_hide_us": 400, "dialog_show_us": 900,
                                     "to_last_event_us": 1200, "xdotool_start_to_hook_us": 3500})

    def test_last_move_before_the_press_or_none_at_all_counts_zero(self):
        for last in (999000, None):
            with self.subTest(last=last):
                self.assertEqual(stopping.stop_intervals(press(last_event_us=last))["to_last_event_us"], 0)

    def test_pelagons_own_hook_stands_for_the_press_when_stopwatch_missed_it(self):
        # A recording's stop has no worker: its stop command is posted by the hook itself.
        intervals = stopping.stop_intervals(press(press_us=None, worker_us=None))
        self.assertEqual(intervals, {"to_dialog_us": 2810, "to_hooks_removed_us": 2910, "message_to_handler_us": 1510,
                                     "caption_hide_us": 400, "dialog_show_us": 900})

    def test_motion_drained_counts_from_the_dialog_shown(self):
        intervals = stopping.stop_intervals(press(motion_drained_us=3002900, worker_us=None))
        self.assertEqual(intervals["dialog_to_motion_drained_us"], 2000000)
        self.assertNotIn("dialog_to_motion_drained_us", stopping.stop_intervals(press(motion_drained_us=None)))

    def test_the_esc_stamp_is_the_first_escape_at_or_after_the_moment(self):
        presses = [(100, 27), (250, 65), (300, 27), (400, 27)]
        self.assertEqual(stopping.escape_press(presses, 200), 300)
        self.assertEqual(stopping.escape_press(presses, 300), 300)
        self.assertIsNone(stopping.escape_press(presses, 401))
        self.assertIsNone(stopping.escape_press([(500, 65)], 0))


class StopScriptTest(unittest.TestCase):
    def test_moves_only_each_to_a_new_point_with_the_chosen_pauses(self):
        script = stopping.stop_script(8000)
        self.assertTrue(all(action == 0 for _, _, _, action in script))
        self.assertEqual(len({(x, y) for _, x, y, _ in script}), len(script))
        pauses = {b[0] - a[0] for a, b in zip(script, script[1:])}
        self.assertLessEqual(pauses, {1, 2, 3, 5, 10, 20})
        self.assertEqual(script[0][0], 0)
        self.assertGreaterEqual(script[-1][0], 7980)
        self.assertLessEqual(script[-1][0], 8000)


class RecordingMotionTest(unittest.TestCase):
    def test_the_pointer_moves_every_5_ms_until_after_the_press_and_ends_on_a_point_of_its_own(self):
        cases = [(0.05, 70), (0.5, 160), (1.0, 260)]
        for wait_s, steps in cases:
            with self.subTest(wait_s=wait_s):
                points = stopping.motion_points(wait_s)
                self.assertEqual(len(points), steps + 1)
                self.assertEqual(points[:3], [(40, 40), (45, 43), (50, 46)])
                self.assertNotIn(points[-1], points[:-1])
        # Two recordings in a row end on different points, whatever their lengths.
        ends = [stopping.motion_points(wait_s, index)[-1] for index, wait_s in enumerate((0.5, 0.5, 1.0, 0.05))]
        self.assertTrue(all(a != b for a, b in zip(ends, ends[1:])), ends)

    def test_drained_once_the_cursor_reads_the_last_point(self):
        last = (255, 217)
        readings = iter([(40, 40), [255, 216], [255, 217], (40, 40)])
        clock = iter([1000, 2000, 3000])
        self.assertEqual(stopping.wait_motion_drained(lambda: next(readings), last, timeout=5, now_us=lambda: next(clock),
                                                      step=0), 1000)
        def failing_once():
            if not failed:
                failed.append(True)
                raise stopping.HarnessError("WinProbe cursor failed (exit 1)")
            return last
        failed = []
        self.assertEqual(stopping.wait_motion_drained(failing_once, last, timeout=5, now_us=lambda: 7, step=0), 7)
        # The clock is read once, after the reading that saw the point; never is None.
        self.assertIsNone(stopping.wait_motion_drained(lambda: (40, 40), last, timeout=0.05, now_us=lambda: 1,
                                                       step=0.01))


class VisibilityWatch:
    """Answers visible() from a list, repeating the last answer."""

    def __init__(self, answers):
        self.answers = list(answers)

    def visible(self, hwnd):
        return self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]


class LinesRead:
    def __init__(self):
        self.reads = 0

    def new_lines(self):
        self.reads += 1
        return []


class KeyRecorder:
    def __init__(self):
        self.keys = []

    def key(self, *names):
        self.keys.extend(names)


class SettleFailedStartTest(unittest.TestCase):
    def settle(self, answers, **limits):
        keys = KeyRecorder()
        self.lines = LinesRead()
        original = stopping.harness
        stopping.harness = keys
        try:
            return stopping.settle_failed_start(VisibilityWatch(answers), self.lines, "0x1", **limits), keys.keys
        finally:
            stopping.harness = original

    def test_a_late_start_is_ended_with_esc_and_a_start_that_never_came_is_left_alone(self):
        hid, keys = self.settle([True, True, False, True], late_s=5, back_s=5)
        self.assertIsNotNone(hid)
        self.assertEqual(keys, ["Escape"])
        # The stop log's line of that Esc is read past.
        self.assertEqual(self.lines.reads, 1)
        hid, keys = self.settle([True], late_s=0.05, back_s=5)
        self.assertEqual((hid, keys, self.lines.reads), (None, [], 0))

    def test_a_late_start_that_esc_does_not_end_stops_the_measurement(self):
        with self.assertRaises(stopping.HarnessError):
            self.settle([True, False], late_s=5, back_s=0.05)


class LinearFitAndGrowthTest(unittest.TestCase):
    def test_slope_and_intercept_written_out(self):
        cases = [
            ([0, 1, 2, 3], [5, 7, 9, 11], {"slope": 2.0, "intercept": 5.0}),
            # Noisy: y = 1, 3, 2, 4 over 0..3 gives slope 0.8, intercept 1.3.
            ([0, 1, 2, 3], [1, 3, 2, 4], {"slope": 0.8, "intercept": 1.3}),
            ([10, 20], [100, 100], {"slope": 0.0, "intercept": 100.0}),
        ]
        for xs, ys, expected in cases:
            with self.subTest(ys=ys):
                fit = stop_watch.linear_fit(xs, ys)
                self.assertAlmostEqual(fit["slope"], expected["slope"])
                self.assertAlmostEqual(fit["intercept"], expected["intercept"])
        self.assertIsNone(stop_watch.linear_fit([1], [2]))
        self.assertIsNone(stop_watch.linear_fit([3, 3], [1, 2]))

    def test_growth_is_fitted_after_the_warm_up_and_unreported_series_are_none(self):
        # A jump during the warm-up (cycles 0 and 1), then 4 bytes a cycle.
        samples = [{"cycle": c, "private": (1000 if c < 2 else 5000 + 4 * c), "gdi": -1, "handles": 40}
                   for c in range(10)]
        figures = long_use.growth(samples, ("private", "gdi", "handles", "windows"), warm_up=2)
        self.assertEqual(figures["private"]["first"], 1000)
        self.assertEqual(figures["private"]["after_warm_up"], 5008)
        self.assertEqual(figures["private"]["last"], 5036)
        self.assertAlmostEqual(figures["private"]["per_cycle"], 4.0)
        self.assertEqual(figures["private"]["samples"], 10)
        self.assertAlmostEqual(figures["handles"]["per_cycle"], 0.0)
        self.assertIsNone(figures["gdi"])
        self.assertIsNone(figures["windows"])


class StopLogLineTest(unittest.TestCase):
    def test_line_gives_the_activity_and_numbers_with_missing_stamps_as_none(self):
        line = ("play esc_us=-1 worker_us=1200 shown_us=1500 unhooked_us=1510 events=0 capacity=0 handles=57 gdi=-1 "
                "user=-1 gdi_in_table=31 windows=9 working_set=1048576 private=2097152 sample_us=850")
        self.assertEqual(stop_watch.parse_stop_line(line), {
            "activity": "play", "esc_us": None, "worker_us": 1200, "shown_us": 1500, "unhooked_us": 1510,
            "events": 0, "capacity": 0, "handles": 57, "gdi": -1, "user": -1, "gdi_in_table": 31, "windows": 9,
            "working_set": 1048576, "private": 2097152, "sample_us": 850})
        self.assertIsNone(stop_watch.parse_stop_line("   "))


class SustainedFiguresTest(unittest.TestCase):
    def test_points_do_not_repeat_over_ten_minutes_at_a_thousand_a_second(self):
        points = [sustained.sustained_point(i) for i in range(600000)]
        self.assertEqual(len(set(points)), 600000)
        self.assertEqual(points[0], (40, 40))
        self.assertEqual(points[1201], (41, 41))
        self.assertEqual(sustained.sustained_index(points[123456]), 123456)
        self.assertTrue(all(40 <= x < 1240 and 40 <= y < 540 for x, y in points[::997]))

    def test_order_and_missing_points(self):
        p = sustained.sustained_point
        self.assertTrue(sustained.in_sent_order([p(0), p(5), p(6)]))
        self.assertFalse(sustained.in_sent_order([p(0), p(6), p(5)]))
        # The target got 0, 1, 2, 4; the recording holds 0, 2, 3, 4: 1 is missing, 3 never reached it.
        self.assertEqual(sustained.missing_from([p(0), p(1), p(2), p(4)], [p(0), p(2), p(3), p(4)]), (1, 1))

    def test_minutes_grouped_from_the_first_call(self):
        # A counter at 10 ticks a second: calls at 0 s, 30 s, 59.9 s, 60 s, 125 s.
        calls = [(1000, 1, 2), (1300, 3, 4), (1599, 5, 6), (1600, 7, 8), (2250, 9, 10)]
        self.assertEqual(sustained.per_minute(calls, 10, 2), [
            {"minute": 0, "calls": 3, "median_us": 400000.0, "p99_us": 600000.0},
            {"minute": 1, "calls": 1, "median_us": 800000.0, "p99_us": 800000.0},
            {"minute": 2, "calls": 1, "median_us": 1000000.0, "p99_us": 1000000.0}])
        self.assertEqual(sustained.per_minute([], 10, 2), [])

    def test_hook_lag_per_minute_from_each_moves_send_time(self):
        # A counter at 10 MHz, as Wine's, so ten ticks a microsecond. Moves 0 and 1 go out in
        # minute 0 and reach the hook 2 and 3 ms later; move 2 goes out a minute on and arrives
        # 10 ms late; a point no move went to is left out.
        p = sustained.sustained_point
        sent_at_us = [1000000, 1001000, 61000000]
        calls = [(10020000, 0, 0), (10040000, 0, 0), (50000000, 0, 0), (610100000, 0, 0)]
        points = [p(0), p(1), (5, 5), p(2)]
        self.assertEqual(sustained.hook_lag_per_minute(calls, 10000000, points, sent_at_us), [
            {"minute": 0, "moves": 2, "median_ms": 2.5, "p99_ms": 3.0, "max_ms": 3.0},
            {"minute": 1, "moves": 1, "median_ms": 10.0, "p99_ms": 10.0, "max_ms": 10.0}])

    def test_timing_buffer_room_doubles_from_its_reservation(self):
        cases = [(0, 262144), (262144, 262144), (262145, 524288), (600000, 1048576)]
        for calls, expected in cases:
            with self.subTest(calls=calls):
                self.assertEqual(sustained.timing_capacity(calls), expected)


class StopRowsTest(unittest.TestCase):
    def test_load_rows_stand_beside_the_idle_figures_as_ratios(self):
        def summary(dialog_ms):
            spread = {"count": 1, "median_ms": dialog_ms, "p99_ms": dialog_ms, "max_ms": dialog_ms}
            return {"presses": 1, "stopped": 1, "missed": 0, "key_not_delivered": 0, "never_stopped": 0,
                    "intervals": {"to_dialog_us": spread, "hook_to_hook_us": {"median_ms": 0.5, "p99_ms": 0.5,
                                                                              "max_ms": 0.5}}}
        rows = stop_report.stopping_rows({"play_idle": summary(4.0), "play_load": summary(10.0)})
        load_p99 = [r for r in rows if r[0] == "Esc to the dialog shown, play load, 99th percentile (vs idle)"]
        self.assertEqual(load_p99, [("Esc to the dialog shown, play load, 99th percentile (vs idle)", "10.00", "4.00",
                                     "2.50", "ms")])
        idle_median = [r for r in rows if r[0].startswith("Esc to the dialog shown, play idle, median")]
        self.assertEqual(idle_median[0][1:], ("4.00", "0.50", "8.00", "ms"))


class SummariseStopsTest(unittest.TestCase):
    RUN = {"stopping": {"play_idle": {
        "presses": 200, "stopped": 199, "missed": 1, "key_not_delivered": 0, "never_stopped": 1,
        "machine": {"machine_busy_share": 0.25},
        "intervals": {"to_last_event_us": {"count": 199, "median_ms": 1.04, "p99_ms": 3.46, "max_ms": 9.0},
                      "to_dialog_us": {"count": 199, "median_ms": 12.5, "p99_ms": 30.25, "max_ms": 41.0},
                      "to_hooks_removed_us": {"count": 199, "median_ms": 12.6, "p99_ms": 30.3, "max_ms": 41.1}}}}}

    def test_blocks_of_the_page_are_replaced_by_the_run_files_tables(self):
        page = ("intro\n<!-- summarise_stops: stops -->\nold table\n<!-- /summarise_stops -->\n"
                "<!-- summarise_stops: long-use -->\n<!-- /summarise_stops -->\nend\n")
        new = summarise_stops.rewrite(page, self.RUN)
        self.assertNotIn("old table", new)
        self.assertIn("| play | idle | 200 | 1 (1, 0) | 1.0 / 3.5 / 9.0 | 12.5 / 30.2 / 41.0 | 12.6 / 30.3 / 41.1 | 0.25 |",
                      new)
        self.assertIn("<!-- summarise_stops: long-use -->\nThe run file has no long_use figures.\n"
                      "<!-- /summarise_stops -->\nend\n", new)
        self.assertTrue(new.startswith("intro\n"))
        # A page already up to date is left as it is.
        self.assertEqual(summarise_stops.rewrite(new, self.RUN), new)

    LONG_RUN = {"date": "2026-01-01 06:00:00 UTC", "wall_s": 3600.0, "load_average_at_start": [1.0, 2.0, 3.0],
                "machine_by_step": {"stopping": {"load_average_at_start": 2.5, "machine_busy_share": 0.5},
                                    "long_use": {"load_average_at_start": 4.0, "machine_busy_share": 0.75}},
                "stopping": dict(RUN["stopping"], wall_s=1100.0, clock={"offset_us": -13.14, "round_trip_us": 49.35}),
                "long_use": {"wall_s": 1200.0}}
    STOPS_RUN = {"date": "2026-01-02 07:00:00 UTC", "wall_s": 900.0, "load_average_at_start": [0.5, 0.25, 0.125],
                 "machine_by_step": {"stopping": {"load_average_at_start": 0.5, "machine_busy_share": 0.3}},
                 "stopping": {"wall_s": 850.0, "clock": {"offset_us": 7.0, "round_trip_us": 30.0,
                                                         "monotonic_minus_raw_us": 196960.0},
                              "play_idle": dict(RUN["stopping"]["play_idle"], presses=10, stopped=10, missed=0,
                                                never_stopped=0)}}

    def test_a_stops_only_run_gives_the_stop_tables_and_the_long_run_the_rest(self):
        page = "".join("<!-- summarise_stops: %s -->\n<!-- /summarise_stops -->\n" % name
                       for name in ("run", "clock", "stops", "long-use"))
        new = summarise_stops.rewrite(page, self.LONG_RUN, self.STOPS_RUN)
        self.assertIn("| play | idle | 10 | 0 (0, 0) |", new)
        self.assertNotIn("| play | idle | 200 |", new)
        self.assertIn("| python's time.monotonic() minus CLOCK_MONOTONIC_RAW, ms | 197.0 |", new)
        self.assertIn("| QueryPerformanceCounter (StopWatch) minus python's CLOCK_MONOTONIC_RAW, µs | 7.0 |", new)
        # Both runs are named, each part beside the run it comes from.
        self.assertIn("| Run with --long started | 2026-01-01 06:00:00 UTC |  |  |\n", new)
        self.assertIn("| Long use | load average 4.0 at its start | 1200 | 0.75 |\n"
                      "| Run with --stops-only started | 2026-01-02 07:00:00 UTC |  |  |\n", new)
        self.assertIn("| Stop latency | load average 0.5 at its start | 850 | 0.30 |\n", new)
        self.assertNotIn("| Stop latency | load average 2.5", new)
        # The long-use block still comes from the long run; the stops-only run has none.
        self.assertNotIn("has no long_use figures", new)

    def test_without_a_stops_only_run_every_table_comes_from_the_one_run(self):
        page = "<!-- summarise_stops: run -->\n<!-- /summarise_stops -->\n<!-- summarise_stops: clock -->\n<!-- /summarise_stops -->\n"
        new = summarise_stops.rewrite(page, self.LONG_RUN)
        self.assertIn("| Stop latency | load average 2.5 at its start | 1100 | 0.50 |\n", new)
        self.assertIn("minus python's CLOCK_MONOTONIC_RAW, µs | -13.1 |\n", new)
        self.assertIn("| the round trip of that reading, which bounds its error, µs | 49.4 |\n", new)
        self.assertIn("| python's time.monotonic() minus CLOCK_MONOTONIC_RAW, ms | not recorded in this run |", new)

    def test_a_file_that_is_no_stop_run_is_refused_with_its_name(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = {"broken.json": "{not json", "other.json": json.dumps({"date": "x"})}
            for name, text in cases.items():
                path = os.path.join(folder, name)
                with open(path, "w") as handle:
                    handle.write(text)
                with self.subTest(name=name):
                    with self.assertRaises(SystemExit) as raised:
                        summarise_stops.read_run(path, "stopping")
                    self.assertIn(name, str(raised.exception))


class PublishedStopsPageTest(unittest.TestCase):
    """The results page's stop, long-use and sustained tables are what the run files it names give."""

    def test_the_results_page_holds_what_its_run_files_give(self):
        root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        with open(os.path.join(root, "bench", "RESULTS.md")) as handle:
            page = handle.read()
        command = re.search(r"`bench/summaries/summarise_stops\.py (\S+)(?: --stops (\S+))?\s+--write\s+bench/RESULTS\.md`", page)
        self.assertIsNotNone(command, "the page does not name the command its stop tables come from")
        run = summarise_stops.read_run(os.path.join(root, command.group(1)))
        stops_run = summarise_stops.read_run(os.path.join(root, command.group(2)), "stopping") if command.group(2) else None
        self.assertIn("<!-- summarise_stops: stops -->", page)
        self.assertEqual(summarise_stops.rewrite(page, run, stops_run), page)


class RunFileFolderTest(unittest.TestCase):
    def test_stops_only_and_long_runs_keep_their_files_apart(self):
        cases = [((False, False), "runs"), ((False, True), os.path.join("runs", "long")),
                 ((True, False), os.path.join("runs", "stops")), ((True, True), os.path.join("runs", "stops"))]
        for (stops_only, with_long_parts), expected in cases:
            with self.subTest(stops_only=stops_only, with_long_parts=with_long_parts):
                self.assertEqual(run_file.run_file_folder("runs", stops_only=stops_only,
                                                          with_long_parts=with_long_parts), expected)


class FakeWatch:
    def __init__(self, answers):
        self.answers = list(answers)

    def now(self):
        return self.answers.pop(0)


class ClockOffsetTest(unittest.TestCase):
    def test_offset_comes_from_the_reading_with_the_shortest_round_trip(self):
        # Raw clock readings in seconds, two per sample around StopWatch's answer in microseconds:
        # the second sample's round trip (20 µs) is the shortest, its midpoint 2.00001 s.
        readings = iter([1.0, 1.0001, 2.0, 2.00002, 3.0, 3.00005, 10.0, 10.0, 10.0])
        watch = FakeWatch([1000070, 2000500, 3000000])
        original = stop_watch.raw_clock
        stop_watch.raw_clock = lambda: next(readings)
        try:
            clock = stop_watch.clock_offset(watch, samples=3)
        finally:
            stop_watch.raw_clock = original
        self.assertAlmostEqual(clock["offset_us"], 2000500 - 2000010, places=3)
        self.assertAlmostEqual(clock["round_trip_us"], 20, places=3)
        self.assertIn("monotonic_minus_raw_us", clock)


if __name__ == "__main__":
    unittest.main()
