"""Table rows for the stop latency, long use and sustained capture figures, in wine_report's form:
(figure, value, reference measured in the same run, ratio, unit)."""

from wine_report import fmt
from wine_shared import ratio


def _spread_rows(label, spread, reference, reference_name):
    rows = []
    for key, name in (("median_ms", "median"), ("p99_ms", "99th percentile"), ("max_ms", "maximum")):
        theirs = reference.get(key) if reference else None
        rows.append(("%s, %s (vs %s)" % (label, name, reference_name), fmt(spread.get(key)), fmt(theirs),
                     fmt(ratio(spread.get(key), theirs)), "ms"))
    return rows


def stopping_rows(stopping):
    rows = []
    for kind, what in (("play", "play"), ("record", "recording")):
        idle = stopping.get("%s_idle" % kind)
        for condition in ("idle", "load"):
            figures = stopping.get("%s_%s" % (kind, condition))
            if not figures:
                continue
            rows.append(("Stop of a %s by Esc, %s: presses / stopped / never stopped (missed, key not delivered)"
                         % (what, condition), "%d / %d / %d (%d, %d)"
                         % (figures["presses"], figures["stopped"], figures["never_stopped"], figures["missed"],
                            figures["key_not_delivered"]), "", "", "count"))
            intervals = figures["intervals"]
            # Under load, each figure beside the same one idle; idle, the dialog beside the time
            # Wine takes to hand the key from the first hook to Pelagon's.
            for name, label in (("to_last_event_us", "Esc to the last move at the target"),
                                ("to_dialog_us", "Esc to the dialog shown"),
                                ("to_hooks_removed_us", "Esc to the hooks removed")):
                if name not in intervals:
                    continue
                if condition == "load" and idle:
                    rows += _spread_rows("%s, %s %s" % (label, what, condition), intervals[name],
                                         idle["intervals"].get(name), "idle")
                else:
                    rows += _spread_rows("%s, %s %s" % (label, what, condition), intervals[name],
                                         intervals.get("hook_to_hook_us"), "hook to hook")
            floor = figures.get("wine_floor")
            if floor:
                for name, label in (("timer_us", "a 1 ms high-resolution timer wait"),
                                    ("post_us", "a message posted to another thread until taken"),
                                    ("show_us", "ShowWindow showing a small window"),
                                    ("hide_us", "ShowWindow hiding a small window")):
                    spread = floor.get(name, {})
                    rows.append(("Wine floor, %s, %s: median / p99" % (label, condition),
                                 "%s / %s" % (fmt(spread.get("median_ms"), 3), fmt(spread.get("p99_ms"), 3)), "", "",
                                 "ms"))
    return rows


def long_use_rows(long_use):
    rows = []
    for phase, what in (("record_and_play", "record, Esc, play"), ("save_and_load", "Save and Load")):
        figures = long_use.get(phase)
        if not figures:
            continue
        for name, label, unit in (("handles", "handles", "count"), ("gdi", "GDI objects (GetGuiResources)", "count"),
                                  ("user", "USER objects (GetGuiResources)", "count"),
                                  ("gdi_in_table", "GDI objects in Wine's table", "count"),
                                  ("windows", "windows", "count"), ("private", "private memory", "bytes"),
                                  ("rss_bytes", "resident memory (Linux)", "bytes"),
                                  ("descriptors", "open descriptors (Linux)", "count")):
            series = figures["growth"].get(name)
            if series is None:
                rows.append(("Long use, %s: %s" % (what, label), "not reported", "", "", ""))
                continue
            rows.append(("Long use, %s: %s at the end (vs after warm-up); growth per cycle %s"
                         % (what, label, fmt(series["per_cycle"], 3)), fmt(series["last"]),
                         fmt(series["after_warm_up"]), fmt(ratio(series["last"], series["after_warm_up"]), 4), unit))
    return rows


def sustained_rows(sustained):
    if not sustained:
        return []
    memory = sustained["memory"]
    rows = [("Sustained capture: moves sent / received by the target / recorded",
             "%d / %d / %d" % (sustained["moves_sent"], sustained["moves_received_by_target"],
                               sustained["moves_recorded"]), "", "", "count"),
            ("Sustained capture: target moves missing from the recording (vs moves the target received)",
             fmt(sustained["target_moves_missing_from_recording"]), fmt(sustained["moves_received_by_target"]),
             fmt(ratio(sustained["target_moves_missing_from_recording"], sustained["moves_received_by_target"]), 6),
             "count"),
            ("Sustained capture: the recording's reserved bytes (vs 16 bytes per event)",
             fmt(memory["reserved_bytes"]), fmt(memory["event_bytes"]),
             fmt(ratio(memory["reserved_bytes"], memory["event_bytes"]), 3), "bytes"),
            ("Sustained capture: resident growth less the diagnostic timer's buffer, per event (vs 16)",
             fmt(memory["rss_growth_less_timing_per_event"]), "16",
             fmt(ratio(memory["rss_growth_less_timing_per_event"], 16)), "bytes"),
            ("Sustained capture: generator rate achieved", fmt(sustained["generator"]["rate_achieved"], 1),
             fmt(float(sustained["settings"]["rate"]), 1),
             fmt(ratio(sustained["generator"]["rate_achieved"], sustained["settings"]["rate"]), 3), "per s")]
    minutes = sustained["hook_per_minute"]["whole_call"]
    if len(minutes) >= 2:
        first, last = minutes[0], minutes[-1]
        for key, label in (("median_us", "median"), ("p99_us", "99th percentile")):
            rows.append(("Sustained capture: hook time per event, %s, last minute (vs first)" % label,
                         fmt(last[key]), fmt(first[key]), fmt(ratio(last[key], first[key])), "µs"))
    return rows


def stop_rows(results):
    rows = []
    if "stopping" in results:
        rows += stopping_rows(results["stopping"])
    if "long_use" in results:
        rows += long_use_rows(results["long_use"])
    if "sustained" in results:
        rows += sustained_rows(results["sustained"])
    return rows
