/*
 * Turns one mouse script into an SVG picture and offers it as the `plot` subcommand. PlotSvg first
 * walks the script for elapsed times, button counts and coordinate ranges, then appends markup to
 * a single string. SVG paints in document order, so the order of those appends decides what lies
 * on top of what. The helpers before it return finished elements, number text or tick positions
 * and keep no state between calls. AddPlotVerb registers the options, while reading, choosing,
 * drawing and writing happen in its callback.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mevtool/io/NumberedScripts.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/timing/ScriptTimeline.h"
#include "mevtool/verbs/Verbs.h"
#include "model/Pauses.h"

namespace {
// Layout in SVG user units. The path panel may reach x = 80 + 600 = 680 at its widest, which stays
// left of the legend's frame at 710. Widening kPathWidth therefore means moving kLegendLeft too.
constexpr double kWidth = 900;
constexpr double kLeft = 80;
constexpr double kPathWidth = 600;
constexpr double kPathHeight = 400;
constexpr double kPathTop = 90;
constexpr double kLegendLeft = 720;
constexpr double kTimelineHeight = 170;
constexpr double kRight = kWidth - 30;

const char kLeftColour[] = "#1f6fb4";
const char kRightColour[] = "#d9480f";
const char kPathColour[] = "#9db4d3";
const char kOtherColour[] = "#777777";
const char kEndlessColour[] = "#d62728";

// Formats a coordinate or length for an SVG attribute or a label. to_chars ignores the locale, so
// the decimal mark is a point, as SVG needs. A value such as -0.04 rounds to negative zero, and
// the comparison with 0 swaps that for plain 0 so "-0" is not printed. With 12 significant digits
// the text fits the 32-byte buffer with room to spare.
std::string Number(double value) {
    char digits[32];
    // One decimal is finer than a pixel on any screen.
    const double rounded = std::round(value * 10) / 10;
    const auto end = std::to_chars(digits, digits + sizeof digits, rounded == 0 ? 0.0 : rounded,
                                   std::chars_format::general, 12).ptr;
    return std::string(digits, end);
}

// The length of the UTF-8 character at `at` when it is one XML may hold, else 0.
std::size_t XmlCharacterLength(const std::string& text, std::size_t at) {
    // Bytes go through unsigned char because plain char may be signed, which would make bytes from
    // 0x80 up negative and break the comparisons below.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    // The lead byte alone gives the length. 0x80 to 0xC1 are continuation bytes or could start
    // only overlong forms, and from 0xF5 on the code would pass 0x10FFFF, so both ranges yield 0.
    // The check after it keeps a sequence cut off by the end of the text from being read past that
    // end.
    const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // The mask keeps the payload bits of the lead byte: 5 for length 2, 4 for length 3, 3 for
    // length 4. For E2 82 AC the code goes 0x2, 0x82, 0x20AC, with six more bits from each
    // following byte.
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length: the smallest code that needs that many bytes. A lower code is an overlong
    // form, such as E0 80 80 for 0, and is refused, as are the surrogates and the two
    // noncharacters XML leaves out.
    const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool allowed = code >= lowest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

// A file name on Linux may be any bytes; what XML cannot hold becomes U+FFFD, so the
// picture still opens.
std::string Escaped(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = XmlCharacterLength(text, at);
        if (length == 0) {
            // The bytes of U+FFFD. Only one input byte is skipped, so a valid character right
            // after a broken one is still found; a cut-off sequence of two bytes gives two
            // replacement marks.
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // Looking at the first byte is enough: in a character of several bytes it is at least
        // 0xC2, so it matches none of the cases and the whole character is copied by default.
        switch (text[at]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `count` parts.
double TickStep(double span, int count) {
    if (span <= 0) return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) return factor * power;
    }
    // Reached when raw lies between 5 and 10 times the power, where the next round step is the
    // following power of ten.
    return 10 * power;
}

// Multiples of the step that lie within low and high. For -30 to 130 with a count of 4 the step is
// 50 and the ticks are 0, 50 and 100.
std::vector<double> Ticks(double low, double high, int count) {
    const double step = TickStep(high - low, count);
    std::vector<double> ticks;
    // Starting at the first multiple not below `low` keeps labels round whatever the padding did
    // to the range. Repeated addition gathers rounding error, so a billionth of a step is allowed
    // at the upper end, lest a tick exactly on `high` be lost.
    for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step) {
        // The same error can leave a tiny remainder where the tick should be 0, so it is snapped
        // to zero.
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
    }
    return ticks;
}

// Extent of one axis in script coordinates, low <= high. PlotSvg widens it with padding before
// dividing by its length.
struct Range {
    double low;
    double high;
};

// The marks of a press or release, the same in the path, the timeline and the legend.
std::string Marker(std::int32_t action, double x, double y) {
    const std::string cx = Number(x);
    const std::string cy = Number(y);
    switch (action) {
        case MouseAction::LeftDown:
            return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"6\" fill=\"" + kLeftColour + "\"/>\n";
        case MouseAction::LeftUp:
            return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"9\" fill=\"none\" stroke=\"" +
                   kLeftColour + "\" stroke-width=\"2\"/>\n";
        case MouseAction::RightDown:
            return "<rect x=\"" + Number(x - 6) + "\" y=\"" + Number(y - 6) +
                   "\" width=\"12\" height=\"12\" fill=\"" + kRightColour + "\"/>\n";
        case MouseAction::RightUp:
            return "<rect x=\"" + Number(x - 9) + "\" y=\"" + Number(y - 9) +
                   "\" width=\"18\" height=\"18\" fill=\"none\" stroke=\"" + kRightColour +
                   "\" stroke-width=\"2\"/>\n";
        default:
            return "<path d=\"M" + Number(x - 5) + " " + Number(y - 5) + "l10 10m0 -10l-10 10\" stroke=\"" +
                   kOtherColour + "\" stroke-width=\"2\"/>\n";
    }
}

// `text` is escaped here, so callers pass it raw; escaping it earlier would show "&amp;amp;" in
// the picture. `anchor` and `extra` go in as they are, and `extra` must begin with a space to
// stand apart from the attribute before it.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 int size = 12, const char* extra = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" + std::to_string(size) +
           "\" text-anchor=\"" + anchor + "\"" + extra + ">" + Escaped(text) + "</text>\n";
}

// As in Text, `extra` is raw markup with a leading space. Width goes through Number, so it keeps
// one decimal, enough for the 1.5 used by the stems.
std::string Line(double x1, double y1, double x2, double y2, const char* colour, double width = 1,
                 const char* extra = "") {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
           Number(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"" + Number(width) + "\"" + extra + "/>\n";
}

// Time is counted in milliseconds throughout, so these are factors for both steps and labels.
constexpr double kSecond = 1000;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;

// Steps a time axis takes, in ms: 1, 2 and 5 times a power of ten up to seconds, then
// those a clock reads well. Each is a whole number of the unit its axis is labelled in
// (see TimeUnit), or a quarter or half of one, so no two labels round to the same text.
double TimeStep(double span, int count) {
    // Must stay in ascending order, since the first step not below `raw` is taken. A span of 9000
    // ms with a count of 10 gives raw = 900 and picks 1000. Since span / step is then at most
    // `count`, an axis gets no more than count + 1 ticks.
    static const double kSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, kSecond, 2 * kSecond, 5 * kSecond,
                                    10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute, 2 * kMinute,
                                    5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour, 2 * kHour,
                                    3 * kHour, 6 * kHour, 12 * kHour, 24 * kHour};
    const double raw = span / count;
    for (double step : kSteps) {
        if (raw <= step) return step;
    }
    // Days of pauses: 1, 2 and 5 times a power of ten hours.
    return TickStep(raw / kHour, 1) * kHour;
}

// Length of a unit in ms and the name written after a value.
struct TimeUnit {
    double ms;
    const char* name;
};

// The unit a time axis reaching `span` ms is labelled in.
TimeUnit TimeUnitFor(double span) {
    if (span < kSecond) return {1, "ms"};
    if (span < 2 * kMinute) return {kSecond, "s"};
    if (span < 2 * kHour) return {kMinute, "min"};
    return {kHour, "h"};
}

// A 15 s step on an axis in minutes gives 15000 / 60000, written as "0.25 min". Number would not
// do here: its single decimal would turn that into 0.3.
std::string TimeLabel(double ms, const TimeUnit& unit) {
    char digits[32];
    // The steps hold at most two decimals of their unit; three keep the rounding clear of them.
    const double value = std::round(ms / unit.ms * 1000) / 1000;
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 12).ptr;
    return std::string(digits, end) + " " + unit.name;
}

// Ticks from 0 to `span` ms, each with its label.
std::vector<std::pair<double, std::string>> TimeTicks(double span, int count) {
    const double step = TimeStep(span, count);
    const TimeUnit unit = TimeUnitFor(span);
    std::vector<std::pair<double, std::string>> ticks;
    // Each tick is k * step rather than a running sum, so error does not build up along the axis.
    // The tiny relative allowance keeps a last tick that falls exactly on the span.
    for (double k = 0; k * step <= span * (1 + 1e-12); ++k) ticks.emplace_back(k * step, TimeLabel(k * step, unit));
    return ticks;
}

// A script's length for its heading: "90 ms", "1.1 s", "12 min 5 s", "3 h 20 min".
std::string DurationText(double ms) {
    if (ms < kSecond) return Number(ms) + " ms";
    if (ms < kMinute) return Number(ms / kSecond) + " s";
    // Rounded to whole seconds once and then split, so the parts agree: 725000 ms is 725 s, or 12
    // min 5 s. From an hour on, adding 30 s before the division rounds to the nearest minute:
    // 12010 s gives 200 min, shown as 3 h 20 min.
    const auto seconds = static_cast<std::uint64_t>(std::llround(ms / kSecond));
    if (ms < kHour) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    const std::uint64_t minutes = (seconds + 30) / 60;
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// Totals from PlotSvg's first pass, used by the heading, the legend and the timeline. `left` and
// `right` count presses only. `longestPause` leaves endless pauses out, as they have no length to
// scale by, and `firstEndless` has a meaning only when `endless` is set.
struct Counts {
    std::size_t left = 0;
    std::size_t right = 0;
    bool other = false;
    bool endless = false;
    std::size_t firstEndless = 0;  // the event (from 1) whose time goes back first
    std::uint32_t longestPause = 0;
};
}  // namespace

// Measures first and draws second, because the heading, the legend and both scales depend on
// totals over the whole script. An empty script is valid: it gives both panels with "no events" in
// the path's place. The title may hold any bytes, since Text escapes it.
std::string PlotSvg(const MouseScript& script, const std::string& title) {
    // Each event's time since the first as playback reads it; a step back adds nothing.
    std::vector<double> elapsed(script.size(), 0);
    Counts counts;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const std::int32_t action = script[i].action;
        if (action == MouseAction::LeftDown) ++counts.left;
        if (action == MouseAction::RightDown) ++counts.right;
        if (action != MouseAction::Move && action != MouseAction::LeftDown && action != MouseAction::LeftUp &&
            action != MouseAction::RightDown && action != MouseAction::RightUp) {
            counts.other = true;
        }
        // The first event has nothing before it, so it stays at time 0 and no pause is asked for.
        if (i == 0) continue;
        const std::uint32_t pause = PauseBefore(script, i);
        if (IsEndlessPause(pause)) {
            // Only the first one is noted, and before the flag is set; the heading names the event
            // where playback stops going on.
            if (!counts.endless) counts.firstEndless = i + 1;
            counts.endless = true;
            elapsed[i] = elapsed[i - 1];
        } else {
            elapsed[i] = elapsed[i - 1] + pause;
            counts.longestPause = std::max(counts.longestPause, pause);
        }
    }
    const double duration = script.empty() ? 0 : elapsed.back();

    // The path's panel keeps the screen's proportions: one scale for both axes.
    Range xs{0, 1};
    Range ys{0, 1};
    if (!script.empty()) {
        // Starting from the first event, not from 0, keeps the origin out of the picture when the
        // script never goes near it.
        xs = {static_cast<double>(script[0].x), static_cast<double>(script[0].x)};
        ys = {static_cast<double>(script[0].y), static_cast<double>(script[0].y)};
        for (const MouseEvent& event : script) {
            xs = {std::min(xs.low, static_cast<double>(event.x)), std::max(xs.high, static_cast<double>(event.x))};
            ys = {std::min(ys.low, static_cast<double>(event.y)), std::max(ys.high, static_cast<double>(event.y))};
        }
    }
    // The floor of 20 pixels keeps a script that hardly moves from being blown up, and makes the
    // padding positive. Without it a single point would give a range of zero length and the scale
    // below would divide by zero.
    const double span = std::max({xs.high - xs.low, ys.high - ys.low, 20.0});
    const double padding = span * 0.06;
    xs = {xs.low - padding, xs.high + padding};
    ys = {ys.low - padding, ys.high + padding};
    // The tighter axis decides. For x from 100 to 700 and y from 50 to 350 the padding is 36, the
    // ranges are 672 and 372 long, and the scale is min(0.893, 1.075) = 0.893. The panel then
    // measures 600 by about 332.
    const double scale = std::min(kPathWidth / (xs.high - xs.low), kPathHeight / (ys.high - ys.low));
    const double pathWidth = (xs.high - xs.low) * scale;
    const double pathHeight = (ys.high - ys.low) * scale;
    auto screenX = [&](double x) { return kLeft + (x - xs.low) * scale; };
    // No flip is needed: y grows downwards both on the screen and in SVG.
    auto screenY = [&](double y) { return kPathTop + (y - ys.low) * scale; };

    // The timeline hangs below the path panel, whose height follows the script, so the height of
    // the picture varies too. The gap of 95 holds the path's tick labels and the timeline's
    // heading.
    const double timelineTop = kPathTop + pathHeight + 95;
    const double timelineWidth = kRight - kLeft;
    const double height = timelineTop + kTimelineHeight + 60;

    std::string svg;
    // A rough guess that saves most regrowth; the string still grows if the markup turns out
    // longer.
    svg.reserve(4096 + script.size() * 120);
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
           Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) +
           "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += Text(kWidth / 2, 30, title, "middle", 18, " font-weight=\"bold\"");
    svg += Text(kWidth / 2, 52,
                std::to_string(script.size()) + " events, " + std::to_string(counts.left) + " left and " +
                    std::to_string(counts.right) + " right clicks, " +
                    // A time going back has playback wait there until Esc: no length to give.
                    (counts.endless ? "waits until Esc at event " + std::to_string(counts.firstEndless)
                                    : DurationText(duration)) +
                    ", longest pause " + std::to_string(counts.longestPause) + " ms",
                "middle", 13, " fill=\"#333333\"");

    // Cursor path: frame, grid and tick labels, the path, then the marks on top of it.
    svg += Text(kLeft, kPathTop - 12, "Cursor path (screen pixels: x to the right, y down)", "start", 14, " font-weight=\"bold\"");
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kPathTop) + "\" width=\"" + Number(pathWidth) +
           "\" height=\"" + Number(pathHeight) + "\" fill=\"#fbfbfb\" stroke=\"#444444\"/>\n";
    // About one label per 90 units across and 60 down, so labels don't run together. At least two
    // are asked for, as a nearly vertical path can give a panel narrower than 90, and a count of 0
    // would make TickStep divide by zero.
    const int xTickCount = std::max(2, static_cast<int>(pathWidth / 90));
    const int yTickCount = std::max(2, static_cast<int>(pathHeight / 60));
    for (double tick : Ticks(xs.low, xs.high, xTickCount)) {
        const double x = screenX(tick);
        svg += Line(x, kPathTop, x, kPathTop + pathHeight, "#e3e3e3");
        svg += Line(x, kPathTop + pathHeight, x, kPathTop + pathHeight + 5, "#444444");
        svg += Text(x, kPathTop + pathHeight + 19, Number(tick), "middle", 11);
    }
    for (double tick : Ticks(ys.low, ys.high, yTickCount)) {
        const double y = screenY(tick);
        svg += Line(kLeft, y, kLeft + pathWidth, y, "#e3e3e3");
        svg += Line(kLeft - 5, y, kLeft, y, "#444444");
        svg += Text(kLeft - 8, y + 4, Number(tick), "end", 11);
    }
    if (!script.empty()) {
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(kPathColour) +
               "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"";
        for (const MouseEvent& event : script) {
            svg += Number(screenX(event.x)) + "," + Number(screenY(event.y)) + " ";
        }
        svg += "\"/>\n";
        // Where a button is held, the path is drawn in its colour: a drag shows at once.
        std::int32_t held = MouseAction::Move;
        for (std::size_t i = 0; i < script.size(); ++i) {
            // The segment is drawn before event i changes `held`, so it shows the state during the
            // movement: the stretch leading to a release is coloured, the one leading to a press
            // is not.
            if (i > 0 && held != MouseAction::Move) {
                svg += Line(screenX(script[i - 1].x), screenY(script[i - 1].y), screenX(script[i].x),
                            screenY(script[i].y), held == MouseAction::LeftDown ? kLeftColour : kRightColour, 3,
                            " stroke-linecap=\"round\"");
            }
            const std::int32_t action = script[i].action;
            if (action == MouseAction::LeftDown || action == MouseAction::RightDown) held = action;
            if ((action == MouseAction::LeftUp && held == MouseAction::LeftDown) ||
                (action == MouseAction::RightUp && held == MouseAction::RightDown)) {
                held = MouseAction::Move;
            }
        }
        // A triangle for the start and, after it, a hollow square for the end. When both fall on
        // one point, the triangle still shows through the square.
        svg += "<path d=\"M" + Number(screenX(script.front().x)) + " " + Number(screenY(script.front().y) - 7) +
               "l7 12h-14z\" fill=\"#2a9d3a\"/>\n";
        svg += "<path d=\"M" + Number(screenX(script.back().x) - 6) + " " + Number(screenY(script.back().y) - 6) +
               "h12v12h-12z\" fill=\"none\" stroke=\"#222222\" stroke-width=\"1.5\"/>\n";
        for (const MouseEvent& event : script) {
            if (event.action != MouseAction::Move) svg += Marker(event.action, screenX(event.x), screenY(event.y));
        }
    } else {
        svg += Text(kLeft + pathWidth / 2, kPathTop + pathHeight / 2, "no events", "middle", 14);
    }

    // Legend beside the path.
    double legendY = kPathTop + 10;
    svg += "<rect x=\"" + Number(kLegendLeft - 10) + "\" y=\"" + Number(kPathTop - 8) +
           "\" width=\"170\" height=\"" + Number(counts.other || counts.endless ? 260 : 225) +
           "\" fill=\"white\" stroke=\"#bbbbbb\"/>\n";
    // Draws a row at the current legendY and then moves down 25. Callers build the mark from
    // legendY in the argument, which is evaluated before the body runs, so mark and label share a
    // row. The order of the calls is the order of the rows.
    auto legend = [&](const std::string& mark, const char* label) {
        svg += mark;
        svg += Text(kLegendLeft + 22, legendY + 4, label, "start", 12);
        legendY += 25;
    };
    legend(Line(kLegendLeft - 2, legendY, kLegendLeft + 14, legendY, kPathColour, 3), "path");
    legend(Line(kLegendLeft - 2, legendY, kLegendLeft + 14, legendY, kLeftColour, 3), "left button held");
    legend(Line(kLegendLeft - 2, legendY, kLegendLeft + 14, legendY, kRightColour, 3), "right button held");
    legend("<path d=\"M" + Number(kLegendLeft + 6) + " " + Number(legendY - 7) + "l7 12h-14z\" fill=\"#2a9d3a\"/>\n",
           "first event");
    legend("<path d=\"M" + Number(kLegendLeft) + " " + Number(legendY - 6) +
               "h12v12h-12z\" fill=\"none\" stroke=\"#222222\" stroke-width=\"1.5\"/>\n",
           "last event");
    legend(Marker(MouseAction::LeftDown, kLegendLeft + 6, legendY), "left down");
    legend(Marker(MouseAction::LeftUp, kLegendLeft + 6, legendY), "left up");
    legend(Marker(MouseAction::RightDown, kLegendLeft + 6, legendY), "right down");
    legend(Marker(MouseAction::RightUp, kLegendLeft + 6, legendY), "right up");
    // -1 is there to reach Marker's default case, so it must remain none of the four button
    // actions.
    if (counts.other) legend(Marker(-1, kLegendLeft + 6, legendY), "other action (moves)");
    if (counts.endless) {
        legend(Line(kLegendLeft + 6, legendY - 8, kLegendLeft + 6, legendY + 8, kEndlessColour, 2,
                    " stroke-dasharray=\"4 3\""),
               "time goes back: waits");
    }

    // Timeline of the pauses.
    const double maxPause = std::max(1.0, static_cast<double>(counts.longestPause));
    const double timeSpan = std::max(duration, 1.0);
    auto timeX = [&](double ms) { return kLeft + ms / timeSpan * timelineWidth; };
    // SVG's y grows downwards, so a pause is subtracted from the bottom edge: 0 lies on the edge
    // and the longest pause touches the top.
    auto pauseY = [&](double ms) { return timelineTop + kTimelineHeight - ms / maxPause * kTimelineHeight; };
    svg += Text(kLeft, timelineTop - 14, "Pauses: each stem is the wait before an event, at the time it happens",
                "start", 14, " font-weight=\"bold\"");
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(timelineTop) + "\" width=\"" + Number(timelineWidth) +
           "\" height=\"" + Number(kTimelineHeight) + "\" fill=\"#fbfbfb\" stroke=\"#444444\"/>\n";
    for (const auto& [tick, label] : TimeTicks(timeSpan, 10)) {
        const double x = timeX(tick);
        svg += Line(x, timelineTop, x, timelineTop + kTimelineHeight, "#e3e3e3");
        svg += Line(x, timelineTop + kTimelineHeight, x, timelineTop + kTimelineHeight + 5, "#444444");
        svg += Text(x, timelineTop + kTimelineHeight + 19, label, "middle", 11);
    }
    for (const auto& [tick, label] : TimeTicks(maxPause, 5)) {
        const double y = pauseY(tick);
        svg += Line(kLeft, y, kLeft + timelineWidth, y, "#e3e3e3");
        svg += Line(kLeft - 5, y, kLeft, y, "#444444");
        svg += Text(kLeft - 8, y + 4, label, "end", 11);
    }
    svg += Text(kLeft + timelineWidth / 2, timelineTop + kTimelineHeight + 40, "time since the first event",
                "middle", 12);
    for (std::size_t i = 1; i < script.size(); ++i) {
        const double x = timeX(elapsed[i]);
        const std::uint32_t pause = PauseBefore(script, i);
        // An endless pause has no height on this scale, so it gets a dashed line over the full
        // panel. It stands at the time of the event before, because `elapsed` did not advance.
        if (IsEndlessPause(pause)) {
            svg += Line(x, timelineTop, x, timelineTop + kTimelineHeight, kEndlessColour, 2,
                        " stroke-dasharray=\"4 3\"");
            continue;
        }
        svg += Line(x, pauseY(0), x, pauseY(pause), "#6b7f99", 1.5);
    }
    // A second pass, so that no later stem is painted over a mark. Marks sit on top of their
    // stems; the first event and those after an endless pause have none and sit on the base line.
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i].action == MouseAction::Move) continue;
        const double pause = i == 0 || IsEndlessPause(PauseBefore(script, i)) ? 0 : PauseBefore(script, i);
        svg += Marker(script[i].action, timeX(elapsed[i]), pauseY(pause));
    }
    svg += "</svg>\n";
    return svg;
}

namespace {

// Filled in by CLI11 while it parses and read afterwards in the callback.
struct PlotOptions {
    std::string file;
    OptionText script;
    bool keepComplete = false;
    OutputTarget output;
};

// The file's name without its folders, for the picture's title.
std::string BaseName(const std::string& path) {
    // Either kind of slash ends a folder, so "a/b.mev" and "a\b.mev" both give "b.mev"; a name
    // without one comes back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The options are held by a shared_ptr that the callback copies, because parsing happens after
// this function has returned. `context` is captured by reference and must outlive the parsing.
void AddPlotVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<PlotOptions>();
    CLI::App* verb = app.add_subcommand("plot", "Draw one script's path and pauses as an SVG picture.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddScriptOption(*verb, options->script, "The script to draw (numbers from 1; 1 when not given)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the SVG picture");
    verb->footer("mevtool plot rec.mev --script 2 -o rec.svg");
    verb->callback([options, &context] {
        const std::size_t given = ScriptNumber(options->script);
        // 0 means no --script was given. It is replaced before the title is built, so the picture
        // names script 1.
        const std::size_t number = given == 0 ? 1 : given;
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, number, InputName(options->file));
        const std::string title = "Script " + std::to_string(number) + " of " + BaseName(InputName(options->file));
        // front() relies on SelectScripts giving back at least one script for the number asked.
        WriteTextOutput(context, options->output, {options->file}, PlotSvg(*chosen.front().events, title));
    });
}
