"""The pure parts of the Wine benchmark: lining a target's message log up with a script, the
figures drawn from it, the fidelity script and the command files the peer replayers read.

Runs anywhere: nothing here starts Wine, a display or a replayer.

    python3 -m unittest -v tests/bench/test_wine_bench_figures.py
"""

import collections
import math
import os
import random
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "wine")))

import wine_capture as capture  # noqa: E402
import wine_fidelity as fidelity  # noqa: E402
import wine_report as report  # noqa: E402
import wine_run_file as run_file  # noqa: E402
import wine_shared as shared  # noqa: E402
from wine_shared import Event  # noqa: E402

# What TargetWindow's log gives align(): the message, where it was on the screen, when (us).
Record = collections.namedtuple("Record", "name screen_position time_us")

# Two moves 1 and 5 ms apart, a left click at the point reached (0 ms, then 16 ms), a last move.
SCRIPT = [Event("move", 100, 100, 100), Event("move", 200, 100, 101), Event("move", 300, 100, 106),
          Event("ldown", 300, 100, 106), Event("lup", 300, 100, 122), Event("move", 400, 100, 172)]
START_US = 5000000


def due_us(index, events=SCRIPT):
    return START_US + (events[index].time - events[0].time) * 1000


def arrival(index, late_us=0, events=SCRIPT):
    """The message an event causes, late_us after its schedule."""
    event = events[index]
    return Record(shared.MESSAGES[event.kind], (event.x, event.y), due_us(index, events) + late_us)


def arrivals_with(delays_us):
    """Arrival times for SCRIPT, None where the delay is None."""
    return [None if delay is None else due_us(i) + delay for i, delay in enumerate(delays_us)]


def script_tuples(events):
    return [(e.kind, e.x, e.y, e.time) for e in events]


# description, records, arrivals expected (None: no message of its own), merged moves, lost
# buttons, repeated moves, position errors
ALIGN_CASES = [
    ("every event arrives once",
     [arrival(i) for i in range(6)],
     [due_us(i) for i in range(6)], 0, 0, 0, []),
    ("a move merged into the next one is coalesced",
     [arrival(0), arrival(2, 700), arrival(3, 900), arrival(4), arrival(5)],
     [due_us(0), None, due_us(2) + 700, due_us(3) + 900, due_us(4), due_us(5)], 1, 0, 0, []),
    ("two moves merged into a press are both coalesced",
     [arrival(0), arrival(3, 900), arrival(4), arrival(5)],
     [due_us(0), None, None, due_us(3) + 900, due_us(4), due_us(5)], 2, 0, 0, []),
    ("a press with no message is lost",
     [arrival(0), arrival(1), arrival(2), arrival(4), arrival(5)],
     [due_us(0), due_us(1), due_us(2), None, due_us(4), due_us(5)], 0, 1, 0, []),
    ("a release with no message is lost, not a merged move",
     [arrival(0), arrival(1), arrival(2), arrival(3), arrival(5)],
     [due_us(0), due_us(1), due_us(2), due_us(3), None, due_us(5)], 0, 1, 0, []),
    ("a second move to the point just reached is a repeat",
     [arrival(0), arrival(1), Record("WM_MOUSEMOVE", (200, 100), due_us(1) + 3000), arrival(2), arrival(3),
      arrival(4), arrival(5)],
     [due_us(i) for i in range(6)], 0, 0, 1, []),
    ("a move to the click's point after the release is a repeat",
     [arrival(0), arrival(1), arrival(2), arrival(3), arrival(4),
      Record("WM_MOUSEMOVE", (300, 100), due_us(4) + 5000), arrival(5)],
     [due_us(i) for i in range(6)], 0, 0, 1, []),
    ("a move back to an older point is a position error, not a repeat",
     [arrival(0), arrival(1), Record("WM_MOUSEMOVE", (100, 100), due_us(1) + 2000), arrival(2), arrival(3),
      arrival(4), arrival(5)],
     [due_us(i) for i in range(6)], 0, 0, 0, ["WM_MOUSEMOVE at (100, 100)"]),
    ("a press at the wrong point arrived misplaced",
     [arrival(0), arrival(1), arrival(2), Record("WM_LBUTTONDOWN", (200, 100), due_us(3) + 400), arrival(4),
      arrival(5)],
     [due_us(0), due_us(1), due_us(2), due_us(3) + 400, due_us(4), due_us(5)], 0, 0, 0,
     ["WM_LBUTTONDOWN at (200, 100) instead of (300, 100)"]),
    ("a move to where a misplaced press landed is a repeat",
     [arrival(0), arrival(1), arrival(2), Record("WM_LBUTTONDOWN", (290, 100), due_us(3) + 400),
      Record("WM_MOUSEMOVE", (290, 100), due_us(3) + 900), arrival(4), arrival(5)],
     [due_us(0), due_us(1), due_us(2), due_us(3) + 400, due_us(4), due_us(5)], 0, 0, 1,
     ["WM_LBUTTONDOWN at (290, 100) instead of (300, 100)"]),
    ("a message matching nothing is a position error and pairs with no event",
     [arrival(0), arrival(1), Record("WM_MOUSEMOVE", (7, 9), due_us(1) + 2000), arrival(2), arrival(3),
      arrival(4), arrival(5)],
     [due_us(i) for i in range(6)], 0, 0, 0, ["WM_MOUSEMOVE at (7, 9)"]),
    ("a press of the other button is foreign and the left press is lost",
     [arrival(0), arrival(1), arrival(2), Record("WM_RBUTTONDOWN", (300, 100), due_us(3)), arrival(4),
      arrival(5)],
     [due_us(0), due_us(1), due_us(2), None, due_us(4), due_us(5)], 0, 1, 0, ["WM_RBUTTONDOWN at (300, 100)"]),
    ("messages before the first event's own are skipped",
     [Record("WM_MOUSEMOVE", (1, 1), START_US - 90000), Record("WM_MOUSEMOVE", (300, 100), START_US - 60000),
      Record("WM_LBUTTONUP", (300, 100), START_US - 30000)] + [arrival(i) for i in range(6)],
     [due_us(i) for i in range(6)], 0, 0, 0, []),
    ("trailing events with no messages count as merged or lost",
     [arrival(0), arrival(1), arrival(2)],
     [due_us(0), due_us(1), due_us(2), None, None, None], 1, 2, 0, []),
]


class AlignTest(unittest.TestCase):
    def test_align_pairs_events_with_their_messages(self):
        for description, records, arrivals, coalesced, lost, repeats, extra in ALIGN_CASES:
            with self.subTest(description):
                aligned = shared.align(SCRIPT, records)
                self.assertTrue(aligned["started"])
                self.assertEqual(aligned["arrivals"], arrivals)
                self.assertEqual(aligned["coalesced_moves"], coalesced)
                self.assertEqual(aligned["lost_buttons"], lost)
                self.assertEqual(aligned["repeats"], repeats)
                self.assertEqual(aligned["extra"], extra)

    def test_a_move_at_the_sum_of_the_points_around_it_is_counted_apart(self):
        # Between the moves to (200, 100) and (300, 100): the sum is (500, 200); a script near
        # the corner gives one the screen holds.
        corner = [Event("move", 1000, 900, 100), Event("move", 700, 300, 105)]
        cases = [
            ("the sum of the point before and the point awaited", SCRIPT, 1, (500, 200), 1),
            ("a sum past the screen's edge held to it", corner, 0, (1279, 1023), 1),
            ("a move to an older point is not one", SCRIPT, 1, (100, 100), 0),
            ("nor a move to the point awaited plus the first point", SCRIPT, 1, (400, 200), 0),
        ]
        for description, events, after, point, at_sum in cases:
            with self.subTest(description):
                records = [arrival(i, events=events) for i in range(after + 1)]
                records.append(Record("WM_MOUSEMOVE", point, due_us(after, events) + 10))
                records += [arrival(i, events=events) for i in range(after + 1, len(events))]
                aligned = shared.align(events, records)
                self.assertEqual(aligned["extra"], ["WM_MOUSEMOVE at %s" % (point,)])
                self.assertEqual(aligned["extra_at_sum"], at_sum)

    def test_align_starts_at_the_first_event_with_a_message_of_its_own(self):
        # The script's first moves are 1 ms apart: a target that had not taken the first when the
        # second came merged them, so the pairing starts at the second and counts the first as
        # merged; a message before that start is nothing of the play's.
        for description, records in (("the first move merged into the second", [arrival(i) for i in range(1, 6)]),
                                     ("the first point with another message before the start",
                                      [Record("WM_LBUTTONDOWN", (100, 100), START_US)] +
                                      [arrival(i) for i in range(1, 6)])):
            with self.subTest(description):
                aligned = shared.align(SCRIPT, records)
                self.assertTrue(aligned["started"])
                self.assertFalse(aligned["first_event_arrived"])
                self.assertEqual(aligned["arrivals"], [None] + [due_us(i) for i in range(1, 6)])
                self.assertEqual((aligned["coalesced_moves"], aligned["lost_buttons"], aligned["repeats"]), (1, 0, 0))
                self.assertEqual(aligned["extra"], [])
        aligned = shared.align(SCRIPT, [arrival(i) for i in range(6)])
        self.assertTrue(aligned["first_event_arrived"])

    def test_align_reaching_past_the_first_events_counts_them_all(self):
        # The press and release before the last move never came: lost, as after the start.
        aligned = shared.align(SCRIPT, [arrival(5)])
        self.assertEqual(aligned["arrivals"], [None] * 5 + [due_us(5)])
        self.assertEqual((aligned["coalesced_moves"], aligned["lost_buttons"]), (3, 2))

    def test_align_without_any_early_event_reports_not_started(self):
        for description, records in (("no messages at all", []),
                                     ("messages at no point of the script",
                                      [Record("WM_MOUSEMOVE", (7, 7), START_US),
                                       Record("WM_LBUTTONDOWN", (7, 7), START_US + 10)])):
            with self.subTest(description):
                aligned = shared.align(SCRIPT, records)
                self.assertFalse(aligned["started"])
                self.assertFalse(aligned["first_event_arrived"])
                self.assertEqual(aligned["arrivals"], [None] * len(SCRIPT))
                self.assertEqual((aligned["coalesced_moves"], aligned["lost_buttons"], aligned["repeats"]), (0, 0, 0))
                self.assertEqual(aligned["extra"], [])


# description, delays after schedule (us, None: did not arrive), rows (index, ms from the first
# arrived event, recorded pause, error), drift, drift curve (s from the first arrived event, ms)
TIMING_CASES = [
    ("every event arrived",
     [0, 300, 1500, 1500, 900, 2900],
     [(1, 1, 1, 0.3), (2, 6, 5, 1.2), (3, 6, 0, 0.0), (4, 22, 16, -0.6), (5, 72, 50, 2.0)], 2.9,
     [(0.0, 0.0), (0.001, 0.3), (0.006, 1.5), (0.006, 1.5), (0.022, 0.9), (0.072, 2.9)]),
    ("late is positive, early negative",
     [0, 2000, 1000, 1000, 1000, 1000],
     [(1, 1, 1, 2.0), (2, 6, 5, -1.0), (3, 6, 0, 0.0), (4, 22, 16, 0.0), (5, 72, 50, 0.0)], 1.0,
     [(0.0, 0.0), (0.001, 2.0), (0.006, 1.0), (0.006, 1.0), (0.022, 1.0), (0.072, 1.0)]),
    ("an event whose predecessor is missing has no error",
     [0, 300, None, 1500, 900, 2900],
     [(1, 1, 1, 0.3), (4, 22, 16, -0.6), (5, 72, 50, 2.0)], 2.9,
     [(0.0, 0.0), (0.001, 0.3), (0.006, 1.5), (0.022, 0.9), (0.072, 2.9)]),
    ("times count from the first event that arrived",
     [None, 300, 1500, 1500, 900, 2900],
     [(2, 5, 5, 1.2), (3, 5, 0, 0.0), (4, 21, 16, -0.6), (5, 71, 50, 2.0)], 2.6,
     [(0.0, 0.0), (0.005, 1.2), (0.005, 1.2), (0.021, 0.6), (0.071, 2.6)]),
    ("drift is taken at the last event that arrived, with or without an error of its own",
     [0, 300, 1500, 1500, None, 2900],
     [(1, 1, 1, 0.3), (2, 6, 5, 1.2), (3, 6, 0, 0.0)], 2.9,
     [(0.0, 0.0), (0.001, 0.3), (0.006, 1.5), (0.006, 1.5), (0.072, 2.9)]),
    ("drift is taken at the last event that arrived",
     [0, 300, 1500, 1500, 900, None],
     [(1, 1, 1, 0.3), (2, 6, 5, 1.2), (3, 6, 0, 0.0), (4, 22, 16, -0.6)], 0.9,
     [(0.0, 0.0), (0.001, 0.3), (0.006, 1.5), (0.006, 1.5), (0.022, 0.9)]),
]


class TimingTest(unittest.TestCase):
    def assertPairsClose(self, actual, expected):
        self.assertEqual(len(actual), len(expected), actual)
        for got, want in zip(actual, expected):
            self.assertEqual(len(got), len(want))
            for a, b in zip(got, want):
                self.assertAlmostEqual(a, b, places=9, msg="%r != %r" % (got, want))

    def test_timing_errors_are_arrival_gap_minus_recorded_pause(self):
        for description, delays, rows, drift, _ in TIMING_CASES:
            with self.subTest(description):
                got_rows, got_drift = fidelity.timing_errors(SCRIPT, arrivals_with(delays))
                self.assertPairsClose(got_rows, rows)
                self.assertAlmostEqual(got_drift, drift, places=9)

    def test_drift_curve_follows_every_arrived_event(self):
        for description, delays, _, drift, curve in TIMING_CASES:
            with self.subTest(description):
                got = fidelity.drift_curve(SCRIPT, arrivals_with(delays))
                self.assertPairsClose(got, curve)
                self.assertAlmostEqual(got[-1][1], drift, places=9)


class FidelityFiguresTest(unittest.TestCase):
    def test_first_pause_error_is_kept_apart_from_the_rest(self):
        delays = [0, 10000, 10500, 10500, 10200, 11000]
        figures, rows, curve = fidelity.fidelity_figures(SCRIPT, [arrival(i, d) for i, d in enumerate(delays)])
        self.assertEqual((figures["arrived"], figures["events"]), (6, 6))
        self.assertAlmostEqual(figures["first_pause_error_ms"], 10.0)
        error = figures["error_ms"]
        self.assertEqual(error["count"], 5)
        self.assertAlmostEqual(error["median"], 0.5)
        self.assertAlmostEqual(error["p99"], 10.0)
        self.assertAlmostEqual(error["max"], 10.0)
        after = figures["error_ms_after_first_pause"]
        self.assertEqual(after["count"], 4)
        self.assertAlmostEqual(after["median"], 0.4)
        self.assertAlmostEqual(after["max"], 0.8)
        self.assertAlmostEqual(figures["mean_signed_error_ms"], 2.2)
        self.assertAlmostEqual(figures["drift_ms"], 11.0)
        self.assertEqual(list(figures["median_error_by_pause_ms"]), ["0", "1", "5", "16", "50"])
        for pause, value in (("0", 0.0), ("1", 10.0), ("5", 0.5), ("16", 0.3), ("50", 0.8)):
            self.assertAlmostEqual(figures["median_error_by_pause_ms"][pause], value)
            self.assertAlmostEqual(figures["p99_error_by_pause_ms"][pause], value)
        self.assertEqual([r[0] for r in rows], [1, 2, 3, 4, 5])
        self.assertEqual(len(curve), 6)

    def test_counts_of_the_alignment_pass_through(self):
        foreign = [Record("WM_MOUSEMOVE", (k, 1), due_us(3) + 500 + k) for k in range(1, 6)]
        records = ([arrival(0), arrival(2, 300), Record("WM_MOUSEMOVE", (300, 100), due_us(2) + 2000),
                    Record("WM_LBUTTONDOWN", (290, 100), due_us(3) + 400)] + foreign + [arrival(5)])
        figures, rows, _ = fidelity.fidelity_figures(SCRIPT, records)
        self.assertEqual(figures["arrived"], 4)
        self.assertEqual(figures["coalesced_moves"], 1)
        self.assertEqual(figures["lost_buttons"], 1)
        self.assertEqual(figures["repeated_moves"], 1)
        self.assertEqual(figures["position_errors"], 6)
        self.assertEqual(figures["extra_examples"], ["WM_LBUTTONDOWN at (290, 100) instead of (300, 100)"] +
                         ["WM_MOUSEMOVE at (%d, 1)" % k for k in range(1, 5)])
        # Event 1 never arrived, so there is no first pause to set apart.
        self.assertIsNone(figures["first_pause_error_ms"])
        self.assertEqual([r[0] for r in rows], [3])
        self.assertAlmostEqual(rows[0][3], 0.1)
        self.assertEqual(figures["error_ms"]["count"], 1)
        self.assertAlmostEqual(figures["error_ms"]["max"], 0.1)
        self.assertEqual(figures["error_ms_after_first_pause"]["count"], 1)
        self.assertAlmostEqual(figures["error_ms_after_first_pause"]["max"], 0.1)

    def test_only_the_first_event_arriving_gives_empty_figures(self):
        figures, rows, curve = fidelity.fidelity_figures(SCRIPT, [arrival(0)])
        self.assertEqual(rows, [])
        self.assertEqual(curve, [(0.0, 0.0)])
        self.assertEqual(figures["arrived"], 1)
        self.assertIsNone(figures["first_pause_error_ms"])
        self.assertIsNone(figures["mean_signed_error_ms"])
        self.assertEqual(figures["error_ms"], {"median": None, "p99": None, "max": None, "count": 0})
        self.assertEqual(figures["drift_ms"], 0.0)
        self.assertEqual(figures["coalesced_moves"] + figures["lost_buttons"], 5)

    def test_a_first_event_merged_into_the_next_still_gives_figures(self):
        figures, rows, curve = fidelity.fidelity_figures(SCRIPT, [arrival(i) for i in range(1, 6)])
        self.assertNotIn("error", figures)
        self.assertFalse(figures["first_event_arrived"])
        self.assertEqual(figures["coalesced_moves"], 1)
        self.assertEqual(figures["arrived"], 5)
        self.assertEqual([row[0] for row in rows], [2, 3, 4, 5])
        self.assertIsNone(figures["first_pause_error_ms"])

    def test_no_early_event_arriving_is_an_error(self):
        figures, rows, curve = fidelity.fidelity_figures(SCRIPT, [Record("WM_MOUSEMOVE", (7, 7), START_US)])
        self.assertIn("error", figures)
        self.assertNotIn("error_ms", figures)
        self.assertEqual((rows, curve), ([], []))


class StatisticsTest(unittest.TestCase):
    def test_percentile_is_nearest_rank(self):
        hundred = list(range(100, 0, -1))
        for values, fraction, expected in (([], 0.5, None), ([7], 0.99, 7), ([3, 1, 2], 0.5, 2),
                                           ([4, 1, 3, 2], 0.5, 2), ([4, 1, 3, 2], 0.25, 1), ([4, 1, 3, 2], 0.26, 2),
                                           ([4, 1, 3, 2], 1.0, 4), ([4, 1, 3, 2], 0.0, 1), (hundred, 0.99, 99),
                                           (hundred, 0.995, 100), (list(range(1, 201)), 0.99, 198),
                                           (list(range(1, 1001)), 0.995, 995)):
            with self.subTest(values=values[:5], fraction=fraction):
                self.assertEqual(shared.percentile(values, fraction), expected)

    def test_spread_of_values_and_of_nothing(self):
        self.assertEqual(shared.spread([]), {"median": None, "p99": None, "max": None, "count": 0})
        self.assertEqual(shared.spread([3, 10, 1, 2]), {"median": 2.5, "p99": 10, "max": 10, "count": 4})
        self.assertEqual(shared.spread([-4, 2, 1]), {"median": 1, "p99": 2, "max": 2, "count": 3})

    def test_ratio_handles_missing_and_zero_references(self):
        for value, reference, expected in ((None, 2.0, None), (2.0, None, None), (0, 0, 1.0), (0.0, 0.0, 1.0),
                                           (3.0, 0, None), (3.0, 2.0, 1.5), (0, 2.0, 0.0), (-3.0, 2.0, -1.5)):
            with self.subTest(value=value, reference=reference):
                self.assertEqual(shared.ratio(value, reference), expected)


CROWDED_SIDE = 30


class CrowdedRandom(random.Random):
    """Draws points from a 30 x 30 corner only, so that repeated and neighbouring points come up
    all the time and the script has to turn them down."""

    def randint(self, a, b):
        return super().randint(a, min(b, a + CROWDED_SIDE - 1))


class FidelityScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scripts = {"10 s": (10, fidelity.fidelity_script(10)), "60 s": (60, fidelity.fidelity_script(60))}
        with mock.patch.object(fidelity.random, "Random", CrowdedRandom):
            cls.scripts["10 s, crowded draws"] = (10, fidelity.fidelity_script(10))

    def each_script(self):
        for label, (_, events) in self.scripts.items():
            with self.subTest(label):
                yield events

    def test_crowded_draws_reach_the_script(self):
        left, top = fidelity.SAFE_AREA[:2]
        events = self.scripts["10 s, crowded draws"][1]
        self.assertTrue(all(left <= e.x < left + CROWDED_SIDE and top <= e.y < top + CROWDED_SIDE for e in events))

    def test_script_is_the_same_for_a_seed_and_differs_between_seeds(self):
        three = script_tuples(fidelity.fidelity_script(10, seed=3))
        self.assertEqual(script_tuples(fidelity.fidelity_script(10, seed=3)), three)
        self.assertNotEqual(script_tuples(fidelity.fidelity_script(10, seed=4)), three)
        self.assertEqual(script_tuples(self.scripts["10 s"][1]), script_tuples(fidelity.fidelity_script(10, seed=7)))

    def test_every_move_goes_to_a_fresh_point_away_from_the_last(self):
        for events in self.each_script():
            moves = [(e.x, e.y) for e in events if e.kind == "move"]
            self.assertEqual(len(set(moves)), len(moves))
            for a, b in zip(moves, moves[1:]):
                self.assertGreater(abs(a[0] - b[0]) + abs(a[1] - b[1]), 10, (a, b))

    def test_button_events_are_at_the_point_of_the_move_before(self):
        for events in self.each_script():
            self.assertEqual(events[0].kind, "move")
            point = None
            for event in events:
                if event.kind == "move":
                    point = (event.x, event.y)
                else:
                    self.assertEqual((event.x, event.y), point)

    def test_presses_and_releases_pair_up_per_button(self):
        for events in self.each_script():
            held = {"l": False, "r": False}
            sides = set()
            for index, event in enumerate(events):
                if event.kind == "move":
                    self.assertFalse(any(held.values()), "move %d while a button is down" % index)
                    continue
                side, down = event.kind[0], event.kind.endswith("down")
                sides.add(side)
                self.assertIn(event.kind, ("ldown", "lup", "rdown", "rup"))
                self.assertNotEqual(held[side], down, "event %d: %s" % (index, event.kind))
                held[side] = down
            self.assertEqual(held, {"l": False, "r": False})
            self.assertEqual(sides, {"l", "r"})

    def test_pauses_never_go_back_and_zero_only_before_buttons(self):
        for events in self.each_script():
            for previous, event in zip(events, events[1:]):
                self.assertGreaterEqual(event.time, previous.time)
                if event.time == previous.time:
                    self.assertNotEqual(event.kind, "move", "0 ms pause before the move at %d ms" % event.time)

    def test_points_stay_inside_the_safe_area(self):
        left, top, right, bottom = fidelity.SAFE_AREA
        for events in self.each_script():
            for event in events:
                self.assertTrue(left <= event.x <= right and top <= event.y <= bottom, (event.x, event.y))

    def test_pause_counts_follow_the_mix(self):
        ten = {0: 33, 1: 50, 5: 50, 16: 42, 50: 33, 250: 13, 1000: 4}
        minute = {0: 200, 1: 300, 5: 300, 16: 250, 50: 200, 250: 80, 1000: 24}
        expected = {"10 s": (ten, 226), "60 s": (minute, 1355), "10 s, crowded draws": (ten, 226)}
        for label, (_, events) in self.scripts.items():
            with self.subTest(label):
                pauses, length = expected[label]
                counts = collections.Counter(b.time - a.time for a, b in zip(events, events[1:]))
                self.assertEqual(dict(counts), pauses)
                self.assertEqual(len(events), length)

    def test_pause_mix_scales_the_minute_mix_with_a_floor(self):
        minute = {0: 200, 1: 300, 5: 300, 16: 250, 50: 200, 250: 80, 1000: 24}
        self.assertEqual(fidelity.pause_mix(60), minute)
        self.assertEqual(fidelity.pause_mix(30), {0: 100, 1: 150, 5: 150, 16: 125, 50: 100, 250: 40, 1000: 12})
        self.assertEqual(fidelity.pause_mix(1), {0: 4, 1: 5, 5: 5, 16: 4, 50: 4, 250: 4, 1000: 4})


LEFT_CLICK = [Event("move", 100, 200, 100), Event("ldown", 100, 200, 100), Event("lup", 100, 200, 116),
              Event("move", 300, 400, 1116)]
RIGHT_CLICK = [Event("move", 640, 480, 100), Event("rdown", 640, 480, 101), Event("rup", 640, 480, 351)]


class PeerFilesTest(unittest.TestCase):
    def test_xdotool_file_sleeps_the_pause_before_each_command(self):
        # Seconds with millisecond digits, and no sleep at all for a 0 ms pause.
        self.assertEqual(shared.xdotool_script(LEFT_CLICK).split("\n"),
                         ["mousemove 100 200", "mousedown 1", "sleep 0.016", "mouseup 1", "sleep 1.000",
                          "mousemove 300 400", ""])
        self.assertEqual(shared.xdotool_script(RIGHT_CLICK).split("\n"),
                         ["mousemove 640 480", "sleep 0.001", "mousedown 3", "sleep 0.250", "mouseup 3", ""])

    def test_cnee_session_starts_at_the_parking_corner_with_script_times(self):
        # MotionNotify (6) with x and y; ButtonPress (4) and ButtonRelease (5) with the X button
        # (1 left, 3 right); the last field is the time in ms.
        park = "0,6,%d,%d,0,0,0,0" % shared.PARK
        self.assertEqual(fidelity.cnee_session(LEFT_CLICK).split("\n"),
                         [park, "0,6,100,200,0,0,0,100", "0,4,0,0,1,0,0,100", "0,5,0,0,1,0,0,116",
                          "0,6,300,400,0,0,0,1116", ""])
        self.assertEqual(fidelity.cnee_session(RIGHT_CLICK).split("\n"),
                         [park, "0,6,640,480,0,0,0,100", "0,4,0,0,3,0,0,101", "0,5,0,0,3,0,0,351", ""])


class HelpersTest(unittest.TestCase):
    def test_is_subsequence_keeps_order(self):
        for part, whole, expected in (([], [1, 2], True), ([], [], True), ([1, 3], [1, 2, 3], True),
                                      ([1, 2, 3], [1, 2, 3], True), ([3, 1], [1, 2, 3], False),
                                      ([1, 1], [1, 2], False), ([1, 1], [1, 2, 1], True), ([2], [], False),
                                      ([(1, 2)], [(2, 1), (1, 2)], True), ([4], [1, 2, 3], False)):
            with self.subTest(part=part, whole=whole):
                self.assertIs(capture.is_subsequence(part, whole), expected)

    def test_nice_ticks_examples(self):
        self.assertEqual(report.nice_ticks(0, 10, 8), [0, 2, 4, 6, 8, 10])
        self.assertEqual(report.nice_ticks(-2.0, 5.5, 6), [-2, 0, 2, 4])
        self.assertEqual(report.nice_ticks(0, 60, 12), [0, 10, 20, 30, 40, 50, 60])
        self.assertEqual(report.nice_ticks(0, 30, 8), [0, 5, 10, 15, 20, 25, 30])
        self.assertEqual(report.nice_ticks(0, 300, 8), [0, 50, 100, 150, 200, 250, 300])
        self.assertEqual(report.nice_ticks(-300, 700, 8), [-200, 0, 200, 400, 600])

    def test_nice_ticks_cover_the_range_in_round_steps(self):
        for low, high, most in ((0, 10, 8), (-2.0, 5.5, 6), (-2.0, 275.3, 6), (-1.05, 1.05, 8), (-1.05, 641.7, 8),
                                (-272.2, 1100.4, 8), (0, 59.8, 12), (0, 3.7, 12), (-2.0, 5.0, 6), (0, 12345, 8)):
            with self.subTest(low=low, high=high, most=most):
                ticks = report.nice_ticks(low, high, most)
                self.assertGreaterEqual(len(ticks), 2)
                self.assertLessEqual(len(ticks), most + 1)
                step = ticks[1] - ticks[0]
                for a, b in zip(ticks, ticks[1:]):
                    self.assertAlmostEqual(b - a, step)
                mantissa = step / 10 ** math.floor(math.log10(step))
                self.assertIn(round(mantissa, 9), (1, 2, 5))
                self.assertGreaterEqual(ticks[0], low)
                self.assertLessEqual(ticks[-1], high)
                self.assertLess(ticks[0] - low, step)
                self.assertLess(high - ticks[-1], step)
                for tick in ticks:
                    self.assertAlmostEqual(tick / step, round(tick / step))
                if low <= 0 <= high:
                    self.assertIn(0, ticks)

    def test_markdown_table_has_header_alignment_and_one_line_per_row(self):
        rows = [("Replay drift", "1.0", "2.0", "0.50", "ms"), ("Counts", "1 / 2", "", "", "count")]
        self.assertEqual(report.markdown_table(rows),
                         "| Measure | Pelagon | Reference | Ratio | Unit |\n"
                         "|---|---:|---:|---:|---|\n"
                         "| Replay drift | 1.0 | 2.0 | 0.50 | ms |\n"
                         "| Counts | 1 / 2 |  |  | count |\n")
        self.assertEqual(report.markdown_table([]),
                         "| Measure | Pelagon | Reference | Ratio | Unit |\n|---|---:|---:|---:|---|\n")


# description, records, repeats before a press / between press and release / elsewhere
REPEAT_PLACE_CASES = [
    ("no repeats", [arrival(i) for i in range(6)], (0, 0, 0)),
    ("a repeat after the click's move, before its press",
     [arrival(0), arrival(1), arrival(2), Record("WM_MOUSEMOVE", (300, 100), due_us(2) + 200), arrival(3),
      arrival(4), arrival(5)], (1, 0, 0)),
    ("a repeat between the press and the release",
     [arrival(0), arrival(1), arrival(2), arrival(3), Record("WM_MOUSEMOVE", (300, 100), due_us(3) + 200),
      arrival(4), arrival(5)], (0, 1, 0)),
    ("a repeat after the release, before the next move",
     [arrival(0), arrival(1), arrival(2), arrival(3), arrival(4),
      Record("WM_MOUSEMOVE", (300, 100), due_us(4) + 5000), arrival(5)], (0, 0, 1)),
    ("a repeat between two moves",
     [arrival(0), arrival(1), Record("WM_MOUSEMOVE", (200, 100), due_us(1) + 3000), arrival(2), arrival(3),
      arrival(4), arrival(5)], (0, 0, 1)),
    ("one before the press, two inside the click, one after it",
     [arrival(0), arrival(1), arrival(2), Record("WM_MOUSEMOVE", (300, 100), due_us(2) + 100), arrival(3),
      Record("WM_MOUSEMOVE", (300, 100), due_us(3) + 100), Record("WM_MOUSEMOVE", (300, 100), due_us(3) + 200),
      arrival(4), Record("WM_MOUSEMOVE", (300, 100), due_us(4) + 100), arrival(5)], (1, 2, 1)),
    ("a repeat at a misplaced press's point, before the release",
     [arrival(0), arrival(1), arrival(2), Record("WM_LBUTTONDOWN", (290, 100), due_us(3) + 400),
      Record("WM_MOUSEMOVE", (290, 100), due_us(3) + 900), arrival(4), arrival(5)], (0, 1, 0)),
]


class RepeatPlaceTest(unittest.TestCase):
    def test_repeated_moves_are_placed_by_the_event_awaited(self):
        for description, records, (before, inside, elsewhere) in REPEAT_PLACE_CASES:
            with self.subTest(description):
                aligned = shared.align(SCRIPT, records)
                self.assertEqual(aligned["repeat_places"], {"before_press": before, "between_press_and_release": inside,
                                                            "elsewhere": elsewhere})
                self.assertEqual(aligned["repeats"], before + inside + elsewhere)

    def test_no_start_places_nothing(self):
        aligned = shared.align(SCRIPT, [])
        self.assertEqual(aligned["repeat_places"], {"before_press": 0, "between_press_and_release": 0, "elsewhere": 0})

    def test_figures_carry_the_places(self):
        figures, _, _ = fidelity.fidelity_figures(SCRIPT, REPEAT_PLACE_CASES[5][1])
        self.assertEqual(figures["repeated_moves_by_place"],
                         {"before_press": 1, "between_press_and_release": 2, "elsewhere": 1})


# SCRIPT is move, move, move, press, release, move. description, arrived (False: no message of
# its own), pairs, timed, left out next to a merged move, next to a lost button
PAIR_CASES = [
    ("every event arrived", [True] * 6, 5, 5, 0, 0),
    ("a merged move loses the pairs on both sides", [True, False, True, True, True, True], 5, 3, 2, 0),
    ("a lost press loses the pairs on both sides", [True, True, True, False, True, True], 5, 3, 0, 2),
    ("a merged move next to a lost press counts as merged", [True, True, False, False, True, True], 5, 2, 2, 1),
    ("a lost release before a merged last move", [True, True, True, True, False, False], 5, 3, 1, 1),
    ("pairs count from the first arrival", [False, True, True, True, True, True], 4, 4, 0, 0),
    ("nothing arrived", [False] * 6, 0, 0, 0, 0),
]


class PairLossTest(unittest.TestCase):
    def test_pairs_left_out_are_counted_by_rule(self):
        for description, arrived, pairs, timed, merged, lost in PAIR_CASES:
            with self.subTest(description):
                arrivals = [due_us(i) if ok else None for i, ok in enumerate(arrived)]
                self.assertEqual(shared.pair_losses(SCRIPT, arrivals),
                                 {"pairs": pairs, "measured": timed, "next_to_merged_move": merged,
                                  "next_to_lost_button": lost})

    def test_figures_count_the_pairs_they_time(self):
        # Event 1 merged into event 2 and the release lost: only the pair (2, 3) is timed.
        records = [arrival(0), arrival(2, 300), arrival(3, 400), arrival(5, 900)]
        figures, rows, _ = fidelity.fidelity_figures(SCRIPT, records)
        self.assertEqual(figures["pairs"], {"pairs": 5, "measured": 1, "next_to_merged_move": 2,
                                            "next_to_lost_button": 2})
        self.assertEqual([r[0] for r in rows], [3])
        self.assertEqual(figures["error_ms"]["count"], 1)


class LargestErrorsTest(unittest.TestCase):
    def test_largest_errors_come_with_the_next_events_error(self):
        rows = [(1, 1, 1, 0.3), (2, 6, 5, 9.0), (3, 6, 0, -8.5), (4, 22, 16, -0.6), (6, 80, 50, 2.0)]
        self.assertEqual(fidelity.largest_errors(rows, count=3), [
            {"event": 2, "at_ms": 6, "pause_ms": 5, "error_ms": 9.0, "next_error_ms": -8.5},
            {"event": 3, "at_ms": 6, "pause_ms": 0, "error_ms": -8.5, "next_error_ms": -0.6},
            {"event": 6, "at_ms": 80, "pause_ms": 50, "error_ms": 2.0, "next_error_ms": None},
        ])
        self.assertEqual(fidelity.largest_errors([]), [])


class HookToTargetTest(unittest.TestCase):
    def test_latencies_and_what_is_left_out(self):
        # Hook calls: (entry, own work, whole call) in counter ticks of 1 us; recorded events
        # (time, x, y, action). The point (5, 5) is recorded twice: its first call counts.
        calls = [(1000, 1, 80), (2000, 1, 80), (3000, 1, 80), (4000, 1, 80), (5000, 1, 80)]
        recorded = [(0, 5, 5, 0), (1, 6, 6, 0), (2, 6, 6, 2), (3, 5, 5, 0), (4, 7, 7, 0)]
        received = [Record("WM_MOUSEMOVE", (5, 5), 1600), Record("WM_MOUSEMOVE", (6, 6), 2700),
                    Record("WM_LBUTTONDOWN", (6, 6), 3500), Record("WM_MOUSEMOVE", (9, 9), 3900),
                    Record("WM_MOUSEMOVE", (5, 5), 4600), Record("WM_MOUSEMOVE", (7, 7), 4990)]
        kept, losses = capture.hook_to_target(calls, recorded, received, 1.0)
        self.assertEqual(kept, [600, 700, 3600])
        self.assertEqual(losses, {"messages": 5, "kept": 3, "no_recorded_move": 1, "before_the_hook": 1})

    def test_ticks_are_scaled_to_microseconds(self):
        kept, losses = capture.hook_to_target([(10, 0, 0)], [(0, 1, 1, 0)], [Record("WM_MOUSEMOVE", (1, 1), 25)], 2.0)
        self.assertEqual(kept, [5.0])
        self.assertEqual(losses["kept"], 1)


class MachineLoadTest(unittest.TestCase):
    def test_busy_share_is_the_busy_part_of_the_ticks_between_start_and_stop(self):
        ticks = iter([(1000, 600), (1400, 700), (1400, 700)])
        with mock.patch.object(shared.MachineLoad, "_ticks", side_effect=lambda: next(ticks)), \
                mock.patch.object(shared.os, "getloadavg", return_value=(1.5, 1.0, 0.5)):
            load = shared.MachineLoad()
            load.start()
            self.assertEqual(load.stop(), {"load_average_at_start": 1.5, "machine_busy_share": 0.75})
            load.total, load.idle = 1400, 700
            self.assertEqual(load.stop()["machine_busy_share"], None)


class RunOrderTest(unittest.TestCase):
    def test_orders_take_turns_by_run_number(self):
        self.assertEqual([run_file.replay_order(n) for n in range(11)], [
            ["pelagon", "xdotool", "mevtool", "cnee", "mevtool.exe"],
            ["xdotool", "mevtool", "cnee", "mevtool.exe", "pelagon"],
            ["mevtool", "cnee", "mevtool.exe", "pelagon", "xdotool"],
            ["cnee", "mevtool.exe", "pelagon", "xdotool", "mevtool"],
            ["mevtool.exe", "pelagon", "xdotool", "mevtool", "cnee"],
            ["mevtool.exe", "cnee", "mevtool", "xdotool", "pelagon"],
            ["pelagon", "mevtool.exe", "cnee", "mevtool", "xdotool"],
            ["xdotool", "pelagon", "mevtool.exe", "cnee", "mevtool"],
            ["mevtool", "xdotool", "pelagon", "mevtool.exe", "cnee"],
            ["cnee", "mevtool", "xdotool", "pelagon", "mevtool.exe"],
            ["pelagon", "xdotool", "mevtool", "cnee", "mevtool.exe"]])

    def test_every_replayer_plays_at_every_place_in_each_five_runs(self):
        for first in (0, 5, 10, 15):
            orders = [run_file.replay_order(first + n) for n in range(5)]
            for name in run_file.REPLAYERS:
                with self.subTest(first=first, name=name):
                    self.assertEqual(sorted(order.index(name) for order in orders), [0, 1, 2, 3, 4])

    def test_an_order_by_hand_names_each_replayer_once(self):
        self.assertEqual(run_file.parse_order("cnee, pelagon,xdotool,mevtool.exe,mevtool"),
                         ["cnee", "pelagon", "xdotool", "mevtool.exe", "mevtool"])
        for text in ("pelagon,xdotool,cnee", "pelagon,xdotool,xdotool,mevtool,mevtool.exe",
                     "pelagon,xdotool,cnee,mevtool,mevtool.exe,cnee", "a,b,c,d,e", ""):
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    run_file.parse_order(text)

    def test_changed_files_name_a_renamed_file_where_it_is_now(self):
        porcelain = " M bench/RESULTS.md\nR  bench/runs/a.json -> bench/runs/room/a.json\nA  bench/new.py\n"
        self.assertEqual(run_file.changed_paths(porcelain),
                         ["bench/RESULTS.md", "bench/runs/room/a.json", "bench/new.py"])

    def test_run_file_names_are_utc_date_times(self):
        self.assertEqual(run_file.run_file_name(0), "1970-01-01T000000Z.json")
        self.assertEqual(run_file.run_file_name(1000000000), "2001-09-09T014640Z.json")


if __name__ == "__main__":
    unittest.main()
