"""Capture under load: a burst of real X moves and clicks as fast as xdotool sends them, recorded by
the diagnostic build over the target window, which times its hook; what was recorded against what
was sent and what the target received."""

import os
import time

from wine_shared import BUTTON_MESSAGES, HarnessError, harness, Pelagon, note, ratio, read_mev, run_peer, spread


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
        kept, losses = hook_to_target(calls, recorded, received, to_us)
        figures["hook_to_target_us"] = spread(kept)
        figures["hook_to_target_losses"] = losses
    else:
        figures["hook_to_target_losses"] = {"error": "%d hook calls for %d recorded events" % (len(calls), len(recorded))}
    return figures


def hook_to_target(calls, recorded, received, to_us):
    """The time from the hook's entry for a recorded move to the target's message for the same
    point, for each move message the target got; and how many messages give none, by rule: at a
    point the recording has no move for, or stamped before the hook's entry for its point (the
    first hook call that recorded a move there)."""
    entry_us = {}
    for call, event in zip(calls, recorded):
        if event[3] == 0:
            entry_us.setdefault((event[1], event[2]), call[0] * to_us)
    kept = []
    losses = {"messages": 0, "kept": 0, "no_recorded_move": 0, "before_the_hook": 0}
    for record in received:
        if record.name != "WM_MOUSEMOVE":
            continue
        losses["messages"] += 1
        if record.screen_position not in entry_us:
            losses["no_recorded_move"] += 1
            continue
        latency = record.time_us - entry_us[record.screen_position]
        if latency < 0:
            losses["before_the_hook"] += 1
            continue
        kept.append(latency)
        losses["kept"] += 1
    return kept, losses
