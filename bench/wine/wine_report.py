"""The table of figures (markdown for the results page, plain text for the terminal) and the plot of
the replay timing error per event."""

import statistics

from wine_shared import abs_or_none, percentile, ratio

# Every replayer a run may hold, Pelagon's loop first.
REPLAYERS = ("pelagon", "mevtool.exe", "mevtool", "xdotool", "cnee")


def fmt(value, digits=2):
    if value is None:
        return "n/a"
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, int):
        return str(value)
    return "%.*f" % (digits, value)


def table_rows(results):
    rows = []
    fidelity = results["fidelity"]
    mine = fidelity.get("pelagon", {})
    if "error_ms" not in mine:
        rows.append(("Replay by Pelagon", "n/a", mine.get("error", "n/a"), "n/a", ""))
    for peer in ("xdotool", "cnee") if "error_ms" in mine else ():
        theirs = fidelity.get(peer, {})
        ratios = fidelity["ratios"].get(peer, {})
        if "error_ms" not in theirs:
            rows.append(("Replay vs %s" % peer, "n/a", theirs.get("error", "n/a"), "n/a", ""))
            continue
        for key, label in (("median", "median"), ("p99", "99th percentile"), ("max", "maximum")):
            rows.append(("Replay timing error, %s (vs %s)" % (label, peer), fmt(mine["error_ms"][key]),
                         fmt(theirs["error_ms"][key]), fmt(ratios.get(key)), "ms"))
        rows.append(("Replay timing error, maximum after the first pause (vs %s)" % peer,
                     fmt(mine["error_ms_after_first_pause"]["max"]), fmt(theirs["error_ms_after_first_pause"]["max"]),
                     fmt(ratio(mine["error_ms_after_first_pause"]["max"], theirs["error_ms_after_first_pause"]["max"])),
                     "ms"))
        rows.append(("Replay timing error of the first pause after the start (vs %s)" % peer,
                     fmt(mine["first_pause_error_ms"]), fmt(theirs["first_pause_error_ms"]),
                     fmt(ratio(abs_or_none(mine["first_pause_error_ms"]),
                               abs_or_none(theirs["first_pause_error_ms"]))), "ms"))
        rows.append(("Replay drift at the end (vs %s)" % peer, fmt(mine["drift_ms"], 1), fmt(theirs["drift_ms"], 1),
                     fmt(ratios.get("drift")), "ms"))
    # Pelagon's loop in the other two players, beside xdotool and beside Pelagon itself.
    for name, label in (("mevtool.exe", "mevtool.exe play under Wine"), ("mevtool", "mevtool play on X11")):
        theirs = fidelity.get(name, {})
        if "error_ms" not in theirs:
            if name in fidelity:
                rows.append(("Replay by %s" % label, "n/a", theirs.get("error", "n/a"), "n/a", ""))
            continue
        for reference_name in ("xdotool", "pelagon"):
            reference = fidelity.get(reference_name, {})
            if "error_ms" not in reference:
                continue
            for key, key_label in (("median", "median"), ("p99", "99th percentile")):
                rows.append(("Replay timing error, %s, %s (vs %s)" % (key_label, label, reference_name),
                             fmt(theirs["error_ms"][key]), fmt(reference["error_ms"][key]),
                             fmt(ratio(theirs["error_ms"][key], reference["error_ms"][key])), "ms"))
    best = fidelity.get("xdotool", {})
    if "median_error_by_pause_ms" in mine and "median_error_by_pause_ms" in best:
        for pause, value in mine["median_error_by_pause_ms"].items():
            theirs = best["median_error_by_pause_ms"].get(pause)
            rows.append(("Replay timing error, median for %s ms pauses (vs xdotool)" % pause, fmt(value),
                         fmt(theirs), fmt(ratio(value, theirs)), "ms"))
    for name in REPLAYERS:
        figures = fidelity.get(name, {})
        if "error_ms" in figures:
            rows.append(("Replay position errors / lost buttons / merged moves / repeated moves, %s" % name,
                         "%d / %d / %d / %d" % (figures["position_errors"], figures["lost_buttons"],
                                                figures["coalesced_moves"], figures["repeated_moves"]),
                         "", "", "count"))
    for name in REPLAYERS:
        figures = fidelity.get(name, {})
        if "position_errors_at_sum" in figures:
            rows.append(("Replay position errors at the sum of the point before and the point after, %s" % name,
                         "%d of %d" % (figures["position_errors_at_sum"], figures["position_errors"]),
                         "", "", "count"))
    for name in REPLAYERS:
        pairs = fidelity.get(name, {}).get("pairs")
        if pairs:
            rows.append(("Replay pairs timed / left out next to a merged move / next to a lost button, %s" % name,
                         "%d / %d / %d" % (pairs["measured"], pairs["next_to_merged_move"],
                                           pairs["next_to_lost_button"]), "", "", "count"))
    for name in REPLAYERS:
        places = fidelity.get(name, {}).get("repeated_moves_by_place")
        if places:
            rows.append(("Repeated moves before a press / between press and release / elsewhere, %s" % name,
                         "%d / %d / %d" % (places["before_press"], places["between_press_and_release"],
                                           places["elsewhere"]), "", "", "count"))
    pointer = mine.get("x_pointer")
    if pointer:
        rows.append(("X pointer where the click left it (%d,%d) all through Pelagon's play"
                     % tuple(pointer["at_start"]), fmt(pointer["stayed_put"]), "", "", ""))
    capture = results.get("capture", {})
    if "moves_sent" in capture:
        rows.append(("Capture: moves sent / recorded / received by target",
                     "%d / %d / %d" % (capture["moves_sent"], capture["moves_recorded"],
                                       capture["moves_received_by_target"]), "", "", "count"))
        rows.append(("Capture: moves the target got from the same burst with nothing recording",
                     fmt(capture["moves_received_without_recording"]), "", "", "count"))
        rows.append(("Capture: buttons sent / recorded", "%d / %d" % (capture["buttons_sent"],
                                                                       capture["buttons_recorded"]), "", "", "count"))
        rows.append(("Capture: lost / reordered / foreign", "%d / %d / %d" % (
            capture["lost"], capture["reordered"], capture["foreign_moves_recorded"]), "", "", "count"))
        hook = capture.get("hook", {})
        if "whole_call_us" in hook:
            for key, label in (("median", "median"), ("p99", "99th percentile"), ("max", "maximum")):
                rows.append(("Hook time per event, %s (vs generator interval)" % label,
                             fmt(hook["whole_call_us"][key], 1), fmt(capture["generator_us_per_event"], 1),
                             fmt(ratio(hook["whole_call_us"][key], capture["generator_us_per_event"])), "us"))
            rows.append(("Hook time per event without passing it on, median",
                         fmt(hook["recording_part_us"]["median"], 2), "", "", "us"))
        if "hook_to_target_us" in capture:
            rows.append(("Hook call to target message, median",
                         fmt(capture["hook_to_target_us"]["median"], 0), "", "", "us"))
        losses = capture.get("hook_to_target_losses", {})
        if "kept" in losses:
            rows.append(("Hook call to target message: moves timed / left out with no recorded move / "
                         "stamped before the hook", "%d / %d / %d" % (losses["kept"], losses["no_recorded_move"],
                                                                      losses["before_the_hook"]), "", "", "count"))
    placement = results.get("placement", {})
    if "first_ms" in placement:
        rows.append(("SetCursorPos on a new thread, first call (vs later calls)", fmt(placement["first_ms"]),
                     fmt(placement["later_ms"]), fmt(ratio(placement["first_ms"], placement["later_ms"])), "ms"))
        rows.append(("SetCursorPos on a new thread, first call after the set-up lookup (vs later calls)",
                     fmt(placement["first_after_set_up_ms"]), fmt(placement["later_ms"]),
                     fmt(ratio(placement["first_after_set_up_ms"], placement["later_ms"])), "ms"))
        rows.append(("The set-up lookup itself", fmt(placement["set_up_ms"]), "", "", "ms"))
    cost = results.get("cost", {})
    if "long_pauses" in cost:
        rows.append(("Playback CPU while waiting long pauses (vs 1 ms sleep loop)",
                     fmt(cost["long_pauses"]["pelagon_cpu_per_s"], 4),
                     fmt(cost["reference_sleep_loop"]["reference_cpu_per_s"], 4),
                     fmt(cost["ratios"]["long_pauses_vs_sleep_loop"]), "s/s"))
        rows.append(("Wake-ups per second while waiting long pauses (vs 1 ms sleep loop)",
                     fmt(cost["long_pauses"]["pelagon_wakeups_per_s"], 0),
                     fmt(cost["reference_sleep_loop"]["reference_wakeups_per_s"], 0),
                     fmt(ratio(cost["long_pauses"]["pelagon_wakeups_per_s"],
                               cost["reference_sleep_loop"]["reference_wakeups_per_s"])), "1/s"))
        rows.append(("Playback CPU on dense moves (vs xdotool on the same moves)",
                     fmt(cost["dense_moves"]["pelagon_cpu_per_s"], 4),
                     fmt(cost["reference_xdotool_dense"]["xdotool_cpu_per_s"], 4),
                     fmt(cost["ratios"]["dense_moves_vs_xdotool"]), "s/s"))
        for key, label in (("mevtool_exe_dense", "mevtool.exe play under Wine"), ("mevtool_dense", "mevtool play on X11")):
            if key in cost:
                rows.append(("%s CPU on dense moves (vs xdotool on the same moves)" % label,
                             fmt(cost[key]["mevtool_cpu_per_s"], 4),
                             fmt(cost["reference_xdotool_dense"]["xdotool_cpu_per_s"], 4),
                             fmt(ratio(cost[key]["mevtool_cpu_per_s"],
                                       cost["reference_xdotool_dense"]["xdotool_cpu_per_s"])), "s/s"))
        rows.append(("Dense moves: mean time a 1 ms pause lasted (vs xdotool)",
                     fmt(cost["dense_moves"]["mean_gap_ms"]), fmt(cost["reference_xdotool_dense"]["mean_gap_ms"]),
                     fmt(cost["ratios"]["dense_mean_gap_vs_xdotool"]), "ms"))
        rows.append(("Dense moves merged by the target's queue (vs xdotool)",
                     fmt(cost["dense_moves"]["merged_moves"]), fmt(cost["reference_xdotool_dense"]["merged_moves"]),
                     "", "count"))
        rows.append(("wineserver CPU meanwhile: idle / long pauses / dense",
                     " / ".join(fmt(cost[k].get("wineserver_cpu_per_s"), 4)
                                for k in ("idle", "long_pauses", "dense_moves")), "", "", "s/s"))
        rows.append(("Pelagon CPU with its dialog idle", fmt(cost["idle"]["pelagon_cpu_per_s"], 4), "", "", "s/s"))
    return rows


def markdown_table(rows):
    lines = ["| Measure | Pelagon | Reference | Ratio | Unit |", "|---|---:|---:|---:|---|"]
    lines += ["| %s |" % " | ".join(row) for row in rows]
    return "\n".join(lines) + "\n"


def text_table(rows):
    widths = [max(len(row[i]) for row in rows + [("Measure", "Pelagon", "Reference", "Ratio", "Unit")])
              for i in range(5)]
    lines = []
    for row in [("Measure", "Pelagon", "Reference", "Ratio", "Unit")] + rows:
        lines.append("  ".join(cell.ljust(widths[0]) if i == 0 else cell.rjust(widths[i]) if i < 4 else cell
                               for i, cell in enumerate(row)))
    return "\n".join(lines)


COLOURS = {"pelagon": "#1f6fb4", "mevtool.exe": "#6a3d9a", "mevtool": "#b15928", "xdotool": "#e07b00",
           "cnee": "#2a9d3a"}


def nice_ticks(low, high, most=8):
    span = high - low
    step = 10 ** int(len(str(int(max(1, span / 5)))) - 1)
    while span / step > most:
        for factor in (2, 2.5, 2):
            step *= factor
            if span / step <= most:
                break
    first = int(low // step) * step
    return [first + k * step for k in range(int((high - first) // step) + 1) if first + k * step >= low]


def svg_plot(errors, curves, path, title):
    """One strip per replayer with the timing error of each event against the time it had in
    the script, then the drift (arrival minus schedule) of all of them along the script."""
    width, left, right = 960, 72, 20
    strip, gap, drift_height = 150, 28, 220
    names = [name for name in errors if errors[name]]
    top_y = 64
    panels = [(top_y + k * (strip + gap), top_y + k * (strip + gap) + strip) for k in range(len(names))]
    drift_panel = (panels[-1][1] + gap + 10, panels[-1][1] + gap + 10 + drift_height)
    height = drift_panel[1] + 50
    span = max([row[1] for rows in errors.values() for row in rows] + [1]) / 1000.0
    all_errors = [row[3] for rows in errors.values() for row in rows]
    high = max(5.0, (percentile([abs(e) for e in all_errors], 0.995) or 5.0) * 1.1)
    low = min(-2.0, max(-high, min(all_errors or [0.0]) * 1.1))
    drifts = [d for curve in curves.values() for _, d in curve]
    dhigh = max(drifts + [1.0]) * 1.05
    dlow = min(drifts + [-1.0]) * 1.05
    plot_width = width - left - right

    def x_of(seconds):
        return left + seconds / span * plot_width

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="22" font-size="15">%s</text>' % (left, title),
           '<text x="%d" y="42" fill="#555">Error = arrival gap at the target minus the recorded pause; '
           'points beyond the range sit on its edge.</text>' % left]

    def frame(panel, lo, hi, label, ticks):
        y0, y1 = panel
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>'
                   % (left, y0, plot_width, y1 - y0))
        for tick in ticks:
            y = y1 - (tick - lo) / (hi - lo) * (y1 - y0)
            colour = "#888" if tick == 0 else "#e4e4e4"
            out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="%s"/>' % (left, width - right, y, y, colour))
            out.append('<text x="%d" y="%.1f" text-anchor="end">%g</text>' % (left - 6, y + 4, tick))
        for second in nice_ticks(0, span, 12):
            out.append('<text x="%.1f" y="%d" text-anchor="middle" fill="#555">%g</text>'
                       % (x_of(second), y1 + 14, second))
        out.append('<text x="0" y="0" transform="translate(20 %d) rotate(-90)" text-anchor="middle">%s</text>'
                   % ((y0 + y1) // 2, label))

    for panel, name in zip(panels, names):
        frame(panel, low, high, "error (ms)", nice_ticks(low, high, 6))
        y0, y1 = panel
        colour = COLOURS.get(name, "black")
        for _, at, _, error in errors[name]:
            clipped = min(max(error, low), high)
            y = y1 - (clipped - low) / (high - low) * (y1 - y0)
            out.append('<circle cx="%.1f" cy="%.1f" r="1.7" fill="%s" fill-opacity="0.55"/>'
                       % (x_of(at / 1000.0), y, colour))
        absolute = [abs(row[3]) for row in errors[name]]
        out.append('<text x="%d" y="%d" font-weight="bold" fill="%s">%s</text>' % (left + 8, y0 + 16, colour, name))
        out.append('<text x="%d" y="%d" fill="#333">median |error| %.2f ms, 99th percentile %.2f ms, maximum %.1f ms'
                   '</text>' % (left + 90, y0 + 16, statistics.median(absolute), percentile(absolute, 0.99),
                                max(absolute)))

    frame(drift_panel, dlow, dhigh, "drift (ms)", nice_ticks(dlow, dhigh, 8))
    y0, y1 = drift_panel
    for k, name in enumerate(names):
        colour = COLOURS.get(name, "black")
        points = " ".join("%.1f,%.1f" % (x_of(at), y1 - (drift - dlow) / (dhigh - dlow) * (y1 - y0))
                          for at, drift in curves[name])
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="1.6"/>' % (points, colour))
        out.append('<rect x="%d" y="%d" width="12" height="12" fill="%s"/>' % (left + 10 + 110 * k, y0 + 8, colour))
        out.append('<text x="%d" y="%d">%s</text>' % (left + 26 + 110 * k, y0 + 19, name))
    out.append('<text x="%d" y="%d" text-anchor="middle">time in the script (s)</text>'
               % (left + plot_width // 2, y1 + 34))
    out.append("</svg>")
    with open(path, "w") as handle:
        handle.write("\n".join(out) + "\n")
