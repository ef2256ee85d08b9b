"""Replay fidelity: one script of moves and clicks with a mix of pauses, played by Pelagon, by
`mevtool.exe play` under Wine and the native `mevtool play` on X11 (Pelagon's own loop, with and
without Wine in between), and by xdotool and cnee, over the target window; how late each event
arrived against its recorded pause, what arrived misplaced, merged or not at all, and the drift
along the script."""

import os
import random
import statistics
import time

from wine_shared import (PARK, Event, MachineLoad, align, harness, mouse_records, note, pair_losses, park_pointer,
                         percentile, ratio, run_peer, spread, wait_arrival, xdotool_script)


# Input stays above this line: the click-through caption sits at the bottom of the screen.
SAFE_AREA = (40, 40, 1240, 860)


def pause_mix(duration_s):
    """How many pauses of each length (ms) go into a script of about duration_s seconds: the
    same mix as a 60 s script, scaled."""
    base = {0: 200, 1: 300, 5: 300, 16: 250, 50: 200, 250: 80, 1000: 24}
    scale = duration_s / 60.0
    return {gap: max(4, int(round(count * scale))) for gap, count in base.items()}


def fidelity_script(duration_s, seed=7):
    """Moves to fresh points and left or right clicks (press, release) at the point reached.
    Each event gives the target exactly one message: no move goes where the cursor already is,
    and no click needs a move. Pauses of 0 ms fall on button events only, since two moves in the
    same millisecond may reach a window as one."""
    rng = random.Random(seed)
    mix = pause_mix(duration_s)
    zeros = mix.pop(0)
    gaps = [gap for gap, count in mix.items() for _ in range(count)]
    rng.shuffle(gaps)
    clicks = (zeros + 1) // 2 + 25
    button_slots = 2 * clicks
    # Pauses before button events: every 0 ms one, the rest drawn from the pool.
    button_gaps = [0] * zeros + [gaps.pop() for _ in range(button_slots - zeros)]
    rng.shuffle(button_gaps)
    units = ["click"] * clicks + ["move"] * (len(gaps) - clicks)
    rng.shuffle(units)

    used = set()
    last = None

    def fresh_point():
        while True:
            point = (rng.randint(SAFE_AREA[0], SAFE_AREA[2]), rng.randint(SAFE_AREA[1], SAFE_AREA[3]))
            if point not in used and (last is None or abs(point[0] - last[0]) + abs(point[1] - last[1]) > 10):
                used.add(point)
                return point

    events = []
    now = 100
    last = fresh_point()
    events.append(Event("move", last[0], last[1], now))
    for unit in units:
        now += gaps.pop()
        last = fresh_point()
        events.append(Event("move", last[0], last[1], now))
        if unit == "click":
            side = "r" if rng.random() < 0.3 else "l"
            for kind in (side + "down", side + "up"):
                now += button_gaps.pop()
                events.append(Event(kind, last[0], last[1], now))
    return events


def describe_script(events):
    gaps = [b.time - a.time for a, b in zip(events, events[1:])]
    return {"events": len(events), "moves": sum(e.kind == "move" for e in events),
            "buttons": sum(e.kind != "move" for e in events), "span_ms": events[-1].time - events[0].time,
            "pauses": {str(gap): gaps.count(gap) for gap in sorted(set(gaps))}}


def timing_errors(events, arrivals):
    """Per event: (index, scheduled ms from the first event, recorded pause, error in ms) for each
    event whose predecessor arrived too; and the drift at the last event that arrived."""
    rows = []
    first = next(i for i, a in enumerate(arrivals) if a is not None)
    previous = first
    for i in range(first + 1, len(events)):
        if arrivals[i] is None:
            continue
        if previous == i - 1:
            pause = events[i].time - events[i - 1].time
            error = (arrivals[i] - arrivals[i - 1]) / 1000.0 - pause
            rows.append((i, events[i].time - events[first].time, pause, error))
        previous = i
    last = max(i for i, a in enumerate(arrivals) if a is not None)
    drift = (arrivals[last] - arrivals[first]) / 1000.0 - (events[last].time - events[first].time)
    return rows, drift


def drift_curve(events, arrivals):
    first = next(i for i, a in enumerate(arrivals) if a is not None)
    return [((events[i].time - events[first].time) / 1000.0,
             (arrivals[i] - arrivals[first]) / 1000.0 - (events[i].time - events[first].time))
            for i in range(first, len(events)) if arrivals[i] is not None]


def largest_errors(rows, count=5):
    """The largest timing errors, each with the error of the event after it, which shows whether a
    late arrival was made up by the next one (a pair) or stayed."""
    by_index = {row[0]: row[3] for row in rows}
    return [{"event": index, "at_ms": at, "pause_ms": pause, "error_ms": error,
             "next_error_ms": by_index.get(index + 1)}
            for index, at, pause, error in sorted(rows, key=lambda row: -abs(row[3]))[:count]]


def fidelity_figures(events, records):
    aligned = align(events, records)
    if not aligned["started"]:
        return {"error": "none of the first events reached the target"}, [], []
    rows, drift = timing_errors(events, aligned["arrivals"])
    absolute = [abs(r[3]) for r in rows]
    by_pause = {}
    for _, _, pause, error in rows:
        by_pause.setdefault(pause, []).append(abs(error))
    figures = {
        "arrived": sum(a is not None for a in aligned["arrivals"]),
        "first_event_arrived": aligned["first_event_arrived"],
        "events": len(events),
        "coalesced_moves": aligned["coalesced_moves"],
        "lost_buttons": aligned["lost_buttons"],
        "position_errors": len(aligned["extra"]),
        "extra_examples": aligned["extra"][:5],
        "position_errors_at_sum": aligned["extra_at_sum"],
        "repeated_moves": aligned["repeats"],
        "repeated_moves_by_place": aligned["repeat_places"],
        # Pairs with an event of no message of its own give no timing error.
        "pairs": pair_losses(events, aligned["arrivals"]),
        "largest_errors": largest_errors(rows),
        "error_ms": spread(absolute),
        # The first pause of a play stands apart: see bench/RESULTS.md.
        "first_pause_error_ms": rows[0][3] if rows and rows[0][0] == 1 else None,
        "error_ms_after_first_pause": spread(absolute[1:] if rows and rows[0][0] == 1 else absolute),
        "mean_signed_error_ms": statistics.mean([r[3] for r in rows]) if rows else None,
        "drift_ms": drift,
        "median_error_by_pause_ms": {str(p): statistics.median(v) for p, v in sorted(by_pause.items())},
        "p99_error_by_pause_ms": {str(p): percentile(v, 0.99) for p, v in sorted(by_pause.items())},
    }
    return figures, rows, drift_curve(events, aligned["arrivals"])


def cnee_session(events):
    """cnee's session lines: MotionNotify (6) at a point, ButtonPress (4) and ButtonRelease (5)
    of a button, each with the recorded server time in ms."""
    # cnee reads the first line as the start of its time line and does not replay it: a move to
    # the parking corner goes first.
    lines = ["0,6,%d,%d,0,0,0,%d" % (PARK[0], PARK[1], events[0].time - 100)]
    for event in events:
        if event.kind == "move":
            lines.append("0,6,%d,%d,0,0,0,%d" % (event.x, event.y, event.time))
        else:
            button = 1 if event.kind[0] == "l" else 3
            lines.append("0,%d,0,0,%d,0,0,%d" % (4 if event.kind.endswith("down") else 5, button, event.time))
    return "\n".join(lines) + "\n"


def replay_peer(target, events, path, text, command):
    """Writes a replayer's input file, plays it from the parked pointer and returns the target's
    messages meanwhile, or None and why it failed."""
    with open(path, "w" if isinstance(text, str) else "wb") as handle:
        handle.write(text)
    park_pointer()
    time.sleep(0.3)
    mark = len(target.records())
    span = (events[-1].time - events[0].time) / 1000.0
    code, _, err, _ = run_peer(command, timeout=span * 3 + 60)
    if code != 0:
        return None, "%s exited with %d: %s" % (command[0], code, err.strip()[:300])
    time.sleep(0.5)
    return target.records()[mark:], None


def replay_xdotool(target, events, work):
    path = os.path.join(work, "fidelity.xdo")
    return replay_peer(target, events, path, xdotool_script(events), ["xdotool", path])


def replay_cnee(target, events, work):
    path = os.path.join(work, "fidelity.xns")
    # Without --force-core-replay cnee 3.19 reads core events as XInput master events and skips
    # them; -ns turns off its synchronisation with recorded protocol data, which a hand-written
    # session does not have.
    # Its option parser takes the argument after -fn for a value of its own, so -fn goes last.
    command = ["cnee", "--replay", "-f", path, "-ns", "--force-core-replay", "-e", os.path.join(work, "cnee.err"), "-fn"]
    return replay_peer(target, events, path, cnee_session(events), command)


def one_script_mev(events):
    return harness.mev_bytes([[e.as_mev() for e in events]])


def replay_mevtool(target, events, work, mevtool):
    path = os.path.join(work, "fidelity-alone.mev")
    return replay_peer(target, events, path, one_script_mev(events), [mevtool, "play", path, "--quiet"])


def replay_mevtool_exe(target, events, work, mevtool_exe):
    path = os.path.join(work, "fidelity-alone.mev")
    return replay_peer(target, events, path, one_script_mev(events),
                       ["wine", mevtool_exe, "play", harness.windows_path(path), "--quiet"])


def replay_pelagon(pelagon, target, events):
    """Plays the current script with "Selected Script"; nothing polls Windows meanwhile. Returns
    the target's messages since just before the click, and where the X pointer was just after the
    click and once the play ended: Wine moves it along with SetCursorPos under some conditions,
    and the target then feeds that motion back in as moves of its own."""
    park_pointer()
    time.sleep(0.3)
    mark = len(target.records())
    pelagon.play_selected()
    at_start = harness.pointer()
    span = (events[-1].time - events[0].time) / 1000.0
    # The log is first read once the play should be over: read and parsed every 0.2 s from 95 %
    # of the script on, as it was until the runs of 2027-01-04, it took Pelagon's largest errors
    # into that last stretch.
    time.sleep(span + 1.0)
    wait_arrival(target, events[-1], mark, timeout=60)
    time.sleep(0.5)
    pointer = {"at_start": list(at_start), "after_play": list(harness.pointer())}
    pointer["stayed_put"] = pointer["at_start"] == pointer["after_play"]
    pelagon.wait_back()
    return target.records()[mark:], pointer


# Pelagon's loop in three players, then the peers; the order of the plot's strips.
OURS = ("pelagon", "mevtool.exe", "mevtool")
PEERS = ("xdotool", "cnee")
REPLAYERS = OURS + PEERS


def measure_fidelity(pelagon, target, events, work, order, mevtool, mevtool_exe):
    """Each replayer in the given order plays the script: the others over the target raised above
    Pelagon's dialog, Pelagon from its dialog, which it hides."""
    errors, curves, results = {}, {}, {"script": describe_script(events), "order": list(order)}
    for name in order:
        note("replaying the fidelity script with %s" % name)
        load = MachineLoad()
        load.start()
        if name == "pelagon":
            harness.raise_window(pelagon.main)
            records, pointer = replay_pelagon(pelagon, target, events)
        else:
            harness.raise_window(harness.TARGET_TITLE)
            replay = {"xdotool": replay_xdotool, "cnee": replay_cnee,
                      "mevtool": lambda t, e, w: replay_mevtool(t, e, w, mevtool),
                      "mevtool.exe": lambda t, e, w: replay_mevtool_exe(t, e, w, mevtool_exe)}[name]
            records, failure = replay(target, events, work)
            if failure:
                results[name] = {"error": failure, "machine": load.stop()}
                note(failure)
                continue
        machine = load.stop()
        figures, rows, curve = fidelity_figures(events, mouse_records(records))
        figures["machine"] = machine
        if name == "pelagon":
            figures["x_pointer"] = pointer
        results[name] = figures
        errors[name], curves[name] = rows, curve
    # Pelagon's strip first in the plot, whatever the order of play.
    errors = {name: errors[name] for name in REPLAYERS if name in errors}
    curves = {name: curves[name] for name in REPLAYERS if name in curves}
    # Pelagon's beside each peer under "ratios", as the runs before the other players had them.
    results["ratios_of"] = {name: peer_ratios(results, name) for name in OURS}
    results["ratios"] = results["ratios_of"]["pelagon"]
    return results, errors, curves


def peer_ratios(results, name):
    """One of our players' timing figures over each peer's, where both have them."""
    figures = results.get(name, {})
    ratios = {}
    for peer in PEERS:
        theirs = results.get(peer, {})
        if "error_ms" not in theirs or "error_ms" not in figures:
            continue
        ratios[peer] = {
            "median": ratio(figures["error_ms"]["median"], theirs["error_ms"]["median"]),
            "p99": ratio(figures["error_ms"]["p99"], theirs["error_ms"]["p99"]),
            "max": ratio(figures["error_ms"]["max"], theirs["error_ms"]["max"]),
            "drift": ratio(abs(figures["drift_ms"]), abs(theirs["drift_ms"])),
        }
    return ratios
