#!/usr/bin/env python3
"""Playback of recorded scripts under Wine: the real cursor moves and the clicks land where and
when they were recorded, the "Play" caption stands in for the dialog meanwhile, Esc ends a play
at any time without reaching other windows, and the message boxes carry the program's file name.

Scripts are recorded first with xdotool over a full-screen TargetWindow; the target's log of that
recording is the reference its replay is held against.
"""

import os
import shutil
import statistics
import tempfile
import time

import harness
from harness import E2ETestCase, HarnessError, LIST_ID
from test_recording_e2e import (assert_dialog_back_in_front, buttons, escape_presses, expected_buttons,
                                record_script, screen_state, screenshot_caption, start_pelagon, wait_caption,
                                wait_dialog_back, window_state)

WM_COMMAND = 0x0111
IDC_LOOP_RANDOM = 1003
IDC_LOOP_SELECTED = 1004
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
# Plays of Random Script over two scripts. A fair choice leaves one script out of all of them with
# a chance of 2 * 2^-15, about 6e-5.
RANDOM_PLAYS = 15
# Generous: screenshots and polls of the display run during these plays. PaceEndToEnd holds
# every pause of a play nothing watches to a tight bound.
GAP_TOLERANCE_S = 0.150


def button_downs(records):
    return [r for r in records if r.name in ("WM_LBUTTONDOWN", "WM_RBUTTONDOWN")]


def gaps_s(records):
    times = [r.time_us for r in button_downs(records)]
    return [(later - earlier) / 1e6 for earlier, later in zip(times, times[1:])]


def warning_share(path, rect):
    """The share of amber pixels, the colour of the warning sign, in a rectangle of an image. The
    other message icons are red or blue."""
    left, top, right, bottom = rect
    code, out, err = harness.session().run(
        ["/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
         "-fx", "(r>0.8 && g>0.35 && g<0.9 && b<0.35) ? 1 : 0", "-format", "%[fx:mean]", "info:"], 30,
        what="convert")
    if code != 0:
        raise HarnessError("reading %s of %s failed: %s" % (rect, path, err.strip()))
    return float(out)


def clicks_at(records, point, name="WM_LBUTTONUP"):
    return [r for r in records if r.name == name and r.position == point]


# Each case: what is recorded. Clicks are 400 ms apart; a final move after a longer pause keeps
# the play going long enough to see its caption. Replayed clicks land away from the dialog's place
# (the top left corner), where a release still queued when the dialog comes back would go to it.
PLAYBACK_CASES = [
    ("left_clicks_in_a_row",
     [("move", 600, 200), ("pause", 200), ("left", 600, 200), ("pause", 400), ("left", 700, 460),
      ("pause", 400), ("left", 500, 450), ("pause", 1000), ("move", 640, 100)]),
    ("left_and_right_clicks_mixed",
     [("left", 250, 500), ("pause", 400), ("right", 900, 300), ("pause", 400), ("left", 1000, 600),
      ("pause", 400), ("right", 120, 640), ("pause", 1000), ("move", 800, 120)]),
]


class PlaybackEndToEnd(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.target = harness.start_target(self.path("target.log"))
        self.program, self.dialog = start_pelagon(self.artifacts)

    def record(self, steps, on_caption=None):
        recorded = record_script(self.target, self.program, self.dialog, steps, on_caption=on_caption)
        self.assertEventsEqual(buttons(recorded), expected_buttons(steps), "clicks while recording")
        return recorded

    def since(self, mark):
        return self.target.records()[mark:]

    def wait_since(self, mark, predicate, what, timeout=10.0):
        """The first record after mark that satisfies predicate, once there is one."""
        def found():
            return next((r for r in self.since(mark) if predicate(r)), None)
        return harness.wait_until(found, timeout, "the target logging " + what)

    def start_play(self, press, on_caption=None):
        """Starts a play with press(); returns the log position before it once its caption shows.
        on_caption, when given, is called with the caption's X id."""
        mark = len(self.target.records())
        press()
        caption = wait_caption(self.program)
        if on_caption:
            on_caption(caption)
        return mark

    def caption_shot(self, name):
        """A callback that screenshots a caption: its pixels' signature and colour count go to
        shots[name]."""
        def take(xid):
            self.shots[name] = screenshot_caption(self.path(name + ".png"), xid)[1:]
        return take

    def press_selected(self):
        harness.click_control(self.dialog, text="Selected Script")

    def test_selected_script_replays_the_clicks_at_their_places_and_pace(self):
        for case, steps in PLAYBACK_CASES:
            with self.subTest(case=case):
                self.shots = {}
                recorded = self.record(steps, self.caption_shot("rec-" + case))
                mark = self.start_play(self.press_selected, self.caption_shot("play-" + case))
                self.assertEqual(screen_state(self.program)[0], False, "the play was over before its screenshot")
                wait_dialog_back(self.program, timeout=15)
                time.sleep(0.2)
                played = self.since(mark)

                # No text reader here: the play caption shows text, and not the recording's.
                rec_pixels, _ = self.shots["rec-" + case]
                play_pixels, play_colours = self.shots["play-" + case]
                self.assertGreater(play_colours, 2, "the play caption shows no text")
                self.assertNotEqual(play_pixels, rec_pixels, "the play caption shows the recording's text")

                self.assertEventsEqual(buttons(played), buttons(recorded), "clicks replayed")
                for index, (want, got) in enumerate(zip(gaps_s(recorded), gaps_s(played))):
                    self.assertAlmostEqual(got, want, delta=GAP_TOLERANCE_S,
                                           msg="pause before click %d: %.3f s recorded" % (index + 2, want))
                # Windows' own cursor follows the X pointer again once the dialog shows under it, so
                # the last place the play put the cursor is read from the target.
                moves = [r.position for r in played if r.name == "WM_MOUSEMOVE"]
                self.assertEqual(moves[-1:], [steps[-1][1:]], "the play did not end at the last recorded move")
                assert_dialog_back_in_front(self, self.dialog)

    def test_esc_in_a_long_pause_ends_the_play_and_is_swallowed(self):
        first, second = (600, 300), (800, 400)
        self.record([("left", *first), ("pause", 4000), ("left", *second), ("pause", 200)])

        mark = self.start_play(self.press_selected)
        self.wait_since(mark, lambda r: r.name == "WM_LBUTTONUP" and r.position == first, "the first click replayed")
        first_seen = time.monotonic()
        # The replayed click gave the target the keyboard: another key reaches it, so Esc would too.
        harness.key("a")
        self.wait_since(mark, lambda r: r.name == "WM_KEYDOWN" and r.vk == ord("A"), "a key during the play")
        time.sleep(max(0.0, first_seen + 1.0 - time.monotonic()))
        self.assertEqual(screen_state(self.program)[0], False, "the play ended before Esc")
        pressed = time.monotonic()
        harness.key("Escape")
        wait_dialog_back(self.program, timeout=5)
        self.assertLess(time.monotonic() - pressed, 1.0, "the dialog came back late")

        # Past the time the second click was due.
        time.sleep(max(0.0, first_seen + 4.5 - time.monotonic()))
        self.assertEqual(buttons(self.since(mark)), expected_buttons([("left", *first)]), "clicks after Esc")
        self.assertEqual(escape_presses(self.since(mark)), [], "the Esc press reached the target")
        assert_dialog_back_in_front(self, self.dialog)

    def test_esc_in_a_drag_releases_the_held_button_once(self):
        # A press, then its release 5 s later: Esc in between must not leave the button held
        # for the whole desktop.
        point = (600, 300)
        path = self.path("drag.mev")
        with open(path, "wb") as handle:
            handle.write(harness.mev_bytes([[(0, *point, 0), (50, *point, 2), (5050, 700, 350, 0),
                                             (5100, 700, 350, 4)]]))
        harness.load_file(self.dialog, path)
        mark = self.start_play(self.press_selected)
        self.wait_since(mark, lambda r: r.name == "WM_LBUTTONDOWN" and r.position == point, "the replayed press")
        pressed = time.monotonic()
        self.assertEqual(harness.buttons_down(), {"left": True, "right": False}, "the press did not hold the button")
        harness.key("Escape")
        wait_dialog_back(self.program, timeout=5)
        self.wait_since(mark, lambda r: r.name == "WM_LBUTTONUP", "the release of the held button")
        self.assertEqual(harness.buttons_down(), {"left": False, "right": False}, "a button is still held")
        # Past the time the recorded release was due: the release came once, where the press was.
        time.sleep(max(0.0, pressed + 5.5 - time.monotonic()))
        self.assertEqual(buttons(self.since(mark)), [("WM_LBUTTONDOWN", *point), ("WM_LBUTTONUP", *point)],
                         "the buttons of the play")
        self.assertEqual(escape_presses(self.since(mark)), [], "the Esc press reached the target")

    def play_random(self, button):
        """Clicks the Random Script button; returns the button messages the target got from that
        play. The scripts are a click each, too short a play to catch its caption. The dialog is
        back in front after each play, so the button is clicked where it was found."""
        mark = len(self.target.records())
        harness.click_at(*harness.centre(button["rect"]))
        self.wait_since(mark, lambda r: r.name == "WM_LBUTTONUP", "a replayed click")
        wait_dialog_back(self.program)
        time.sleep(0.2)
        return buttons(self.since(mark))

    def test_random_script_plays_every_script_whichever_row_is_selected(self):
        points = [(600, 200), (900, 500)]
        scripts = [expected_buttons([("left", *point)]) for point in points]
        self.record([("left", *points[0]), ("pause", 300)])
        button = harness.find_control(self.dialog, text="Random Script")
        harness.raise_window(self.dialog)
        self.assertEqual(self.play_random(button), scripts[0], "Random Script did not play the only script")

        # The new second row stays selected throughout, so a choice that follows the selection
        # never plays the first script.
        self.record([("left", *points[1]), ("pause", 300)])
        harness.raise_window(self.dialog)
        played = [self.play_random(button) for _ in range(RANDOM_PLAYS)]
        self.assertEqual(harness.listbox(self.dialog, LIST_ID)["cursel"], 1, "the selection moved")
        for index, clicks in enumerate(played, start=1):
            self.assertIn(clicks, scripts, "play %d was not one whole script" % index)
        counts = [played.count(script) for script in scripts]
        print("plays of each script with the second row selected: %s" % counts)
        self.assertNotIn(0, counts, "times each script was played in %d plays with the second row selected: %s"
                         % (RANDOM_PLAYS, counts))

    def test_loop_commands_repeat_the_script_until_esc(self):
        point = (500, 300)
        self.record([("left", *point), ("pause", 300), ("move", 560, 340)])
        # The repeat buttons are hidden; their commands still reach the dialog.
        for name, command in (("loop_selected", IDC_LOOP_SELECTED), ("loop_random", IDC_LOOP_RANDOM)):
            with self.subTest(command=name):
                mark = self.start_play(lambda: harness.press_button_by_command(self.dialog, command))
                harness.wait_until(lambda: len(clicks_at(self.since(mark), point)) >= 3, 10, "three replayed clicks")
                harness.key("Escape")
                wait_dialog_back(self.program)
                time.sleep(0.3)
                count = len(clicks_at(self.since(mark), point))
                time.sleep(1.0)
                self.assertEqual(len(clicks_at(self.since(mark), point)), count, "the loop went on after Esc")
                self.assertEqual(set(buttons(self.since(mark))), set(expected_buttons([("left", *point)])),
                                 "the loop played other clicks")
                self.assertEqual(escape_presses(self.since(mark)), [], "the Esc press reached the target")
                assert_dialog_back_in_front(self, self.dialog)


# A script of moves and presses, each after its own pause. Every pause length stands before a
# move and before a press, and they follow no order, so a pause applied to its neighbour shows. A
# move always goes to a new point and a press or release stays where the cursor is, so each event
# brings the target exactly one message: (pause before it in ms, message, x, y). Short pauses
# follow presses and releases only: Wine merges a move into the next one when the target has not
# taken it yet, which a loaded machine would make happen between two moves a few ms apart.
PACE_STEPS = [
    (0, "WM_MOUSEMOVE", 400, 200),
    (250, "WM_MOUSEMOVE", 700, 250),
    (5, "WM_LBUTTONDOWN", 700, 250),
    (60, "WM_LBUTTONUP", 700, 250),
    (0, "WM_MOUSEMOVE", 1000, 300),
    (700, "WM_RBUTTONDOWN", 1000, 300),
    (20, "WM_RBUTTONUP", 1000, 300),
    (120, "WM_MOUSEMOVE", 900, 600),
    (20, "WM_LBUTTONDOWN", 900, 600),
    (0, "WM_LBUTTONUP", 900, 600),
    (5, "WM_MOUSEMOVE", 500, 650),
    (700, "WM_MOUSEMOVE", 350, 450),
    (0, "WM_LBUTTONDOWN", 350, 450),
    (250, "WM_LBUTTONUP", 350, 450),
    (20, "WM_MOUSEMOVE", 800, 420),
    (120, "WM_RBUTTONDOWN", 800, 420),
    (5, "WM_RBUTTONUP", 800, 420),
    (700, "WM_MOUSEMOVE", 600, 500),
    (250, "WM_LBUTTONDOWN", 600, 500),
    (60, "WM_LBUTTONUP", 600, 500),
    (60, "WM_MOUSEMOVE", 650, 520),
    (60, "WM_RBUTTONDOWN", 650, 520),
    (120, "WM_RBUTTONUP", 650, 520),
    (5, "WM_MOUSEMOVE", 660, 540),
]
ACTIONS = {"WM_MOUSEMOVE": 0, "WM_LBUTTONDOWN": 2, "WM_LBUTTONUP": 4, "WM_RBUTTONDOWN": 8, "WM_RBUTTONUP": 16}
# How far a pause at the target may be from the script's. Idle, pauses are kept within a few ms;
# on a machine of two cores at a load average of 14, single messages reached the target up to
# 40 ms late, which lengthens one pause and shortens the next by as much. A wrong player is
# further off: 120 ms where it drops the pauses under 150 ms, 100 ms where it adds to each,
# hundreds where it applies each pause to the next event.
PAUSE_ERROR_MS = 40
# A late message moves two pauses in opposite directions and leaves the middle of the signed
# errors near zero; a player that is off on every pause moves it.
MEDIAN_PAUSE_ERROR_MS = 8
PACE_PLAYS = 3


def pace_script():
    """The .mev events of PACE_STEPS: (time, x, y, action)."""
    events, time_ms = [], 0
    for pause, message, x, y in PACE_STEPS:
        time_ms += pause
        events.append((time_ms, x, y, ACTIONS[message]))
    return events


class PaceEndToEnd(E2ETestCase):
    def play_pace(self, target, program, dialog):
        """Plays the loaded pace script once; returns per pause (recorded ms, ms at the target,
        difference, message)."""
        mark = len(target.records())
        harness.click_control(dialog, text="Selected Script")
        # Nothing polls the display or Wine during the play: on a machine of two cores that
        # delays the target's messages by tens of ms. The log is a file, cheap to read now and then.
        last = PACE_STEPS[-1][1:]
        time.sleep(pace_script()[-1][0] / 1000.0)
        target.wait_for(lambda r: (r.name, *r.screen_position) == last, timeout=20, what="the last event played")
        wait_dialog_back(program, timeout=20)
        played = [r for r in target.records()[mark:] if r.name in harness.MOUSE_MESSAGES]
        # Hiding the dialog may show the target a move to where the button was, before the play.
        first = PACE_STEPS[0][1:]
        start = next((i for i, r in enumerate(played) if (r.name, *r.screen_position) == first), None)
        self.assertIsNotNone(start, "the first event never reached the target: %r" % played)
        # Wine also shows it a move to where the cursor already is around most presses and
        # releases (placing the cursor on its own point); such a repeat carries no event.
        played = [r for i, r in enumerate(played[start:], start)
                  if not (r.name == "WM_MOUSEMOVE" and r.screen_position == played[i - 1].screen_position)]
        self.assertEventsEqual([(r.name, *r.screen_position) for r in played], [step[1:] for step in PACE_STEPS],
                               "messages of the play")
        rows = []
        for step, earlier, later in zip(PACE_STEPS[1:], played, played[1:]):
            gap_ms = (later.time_us - earlier.time_us) / 1000.0
            rows.append((step[0], gap_ms, gap_ms - step[0], step[1]))
        return rows

    def test_selected_script_keeps_every_pause_before_moves_and_presses(self):
        target = harness.start_target(self.path("target.log"), exe=harness.unmanaged_target_exe(self.path("exe")))
        program, dialog = start_pelagon(self.artifacts)
        path = self.path("pace.mev")
        with open(path, "wb") as handle:
            handle.write(harness.mev_bytes([pace_script()]))
        harness.load_file(dialog, path)

        # A wrong player is wrong in every play. A loaded machine now and then holds one message
        # back by far more than the bound, so one play that keeps every pause is enough.
        reports = []
        for play in range(1, PACE_PLAYS + 1):
            rows = self.play_pace(target, program, dialog)
            worst = max(abs(row[2]) for row in rows)
            median = statistics.median(row[2] for row in rows)
            reports.append("play %d: largest error %.2f ms, median %+.2f ms\n%s" % (
                play, worst, median, "\n".join("  %4d ms before %-14s took %8.2f ms (%+.2f)" % (pause, name, gap, error)
                                               for pause, gap, error, name in rows)))
            print(reports[-1])
            if worst <= PAUSE_ERROR_MS and abs(median) <= MEDIAN_PAUSE_ERROR_MS:
                return
        self.fail("no play kept every pause within %d ms and the median within %d ms:\n%s"
                  % (PAUSE_ERROR_MS, MEDIAN_PAUSE_ERROR_MS, "\n".join(reports)))


class NoEventsMessage(E2ETestCase):
    # Copied file name and the caption its messages must carry.
    NAMES = [("Renamed Tool.exe", "Renamed Tool"), ("tool.v2.exe", "tool.v2")]

    def test_no_events_box_shows_the_executable_name_as_caption_and_a_warning_icon(self):
        folder = tempfile.mkdtemp(prefix="pelagon-renamed-")
        self.addCleanup(shutil.rmtree, folder, True)
        for file_name, caption in self.NAMES:
            with self.subTest(file=file_name):
                exe = os.path.join(folder, file_name)
                shutil.copyfile(harness.pelagon_exe(), exe)
                program, dialog = start_pelagon(self.artifacts, exe, caption)

                harness.post(dialog, WM_COMMAND, IDC_LOOP_SELECTED, 0)
                box = harness.wait_window(caption, cls="#32770", enabled=True, timeout=10)
                self.assertEqual(box["owner"], dialog["hwnd"])
                controls = harness.children(box)
                self.assertIn("No events to play!", [c["text"] for c in controls])
                icons = [c for c in controls if c["class"] == "Static" and c["visible"]
                         and int(c["style"], 16) & SS_TYPEMASK == SS_ICON]
                self.assertEqual(len(icons), 1, "the box shows no icon")
                shot = harness.screenshot(self.path("no-events-%s.png" % caption))
                self.assertGreater(warning_share(shot, icons[0]["rect"]), 0.2,
                                   "the icon is not the amber warning sign")
                self.assertFalse(window_state(dialog)["enabled"], "the dialog is not disabled by its box")

                harness.raise_window(box)
                harness.key("Return")
                harness.wait_window_gone(caption, timeout=5)
                state = window_state(dialog)
                self.assertTrue(state["visible"] and state["enabled"])
                self.assertEqual(harness.listbox(dialog, LIST_ID)["count"], 0)
                program.kill()


if __name__ == "__main__":
    harness.main()
