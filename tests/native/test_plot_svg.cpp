#include <cstddef>
#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/verbs/Verbs.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A click at the top right, a right press at the bottom right released at the bottom left.
// The box 0..500 padded by 6% is -30..530 both ways, so the path's panel is 400 pixels
// square at 400/560 per screen pixel, from (80, 90): screen 0 -> 101.4 across and 111.4
// down, 500 -> 458.6 across and 468.6 down. The timeline is 790 wide from 80 for 1100 ms,
// from 585 down to 755 for pauses up to 750 ms.
const MouseScript kScript{
    {1000, 0, 0, MouseAction::Move},
    {1250, 500, 0, MouseAction::LeftDown},
    {1250, 500, 0, MouseAction::LeftUp},
    {2000, 500, 500, MouseAction::RightDown},
    {2100, 0, 500, MouseAction::RightUp},
};

TEST(PlotSvg, DrawsThePathWithEachPressAndReleaseWhereItHappened) {
    const std::string svg = PlotSvg(kScript, "Script 2 of a.mev");
    EXPECT_THAT(svg, HasSubstr("points=\"101.4,111.4 458.6,111.4 458.6,111.4 458.6,468.6 101.4,468.6 \""));
    EXPECT_THAT(svg, HasSubstr("<circle cx=\"458.6\" cy=\"111.4\" r=\"6\" fill=\"#1f6fb4\"/>"));
    EXPECT_THAT(svg, HasSubstr("<circle cx=\"458.6\" cy=\"111.4\" r=\"9\" fill=\"none\" stroke=\"#1f6fb4\""));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"452.6\" y=\"462.6\" width=\"12\" height=\"12\" fill=\"#d9480f\"/>"));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"92.4\" y=\"459.6\" width=\"18\" height=\"18\" fill=\"none\" stroke=\"#d9480f\""));
    // The right button is held from the press to the release.
    EXPECT_THAT(svg, HasSubstr("<line x1=\"458.6\" y1=\"468.6\" x2=\"101.4\" y2=\"468.6\" stroke=\"#d9480f\" stroke-width=\"3\""));
    // Each mark once on the path, once on the timeline and once in the legend.
    EXPECT_EQ(Occurrences(svg, "r=\"6\" fill=\"#1f6fb4\""), 3u);
    EXPECT_EQ(Occurrences(svg, "r=\"9\" fill=\"none\""), 3u);
    EXPECT_EQ(Occurrences(svg, "width=\"12\" height=\"12\" fill=\"#d9480f\""), 3u);
    EXPECT_EQ(Occurrences(svg, "width=\"18\" height=\"18\" fill=\"none\""), 3u);
    // Axis tick labels every 200 pixels.
    EXPECT_THAT(svg, HasSubstr("<text x=\"244.3\" y=\"509\" font-size=\"11\" text-anchor=\"middle\">200</text>"));
    EXPECT_THAT(svg, HasSubstr("<text x=\"72\" y=\"258.3\" font-size=\"11\" text-anchor=\"end\">200</text>"));
    for (const char* label : {">left down<", ">left up<", ">right down<", ">right up<", ">first event<", ">last event<"}) {
        EXPECT_THAT(svg, HasSubstr(label));
    }
    EXPECT_THAT(svg, Not(HasSubstr("other action")));
}

// A drag with either button, across the same box as kScript: the path from the press on is
// drawn in the held button's colour.
struct DragCase {
    const char* name;
    std::int32_t press;
    std::int32_t release;
    const char* colour;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class PlotSvgDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(PlotSvgDrag, DrawsThePathInTheHeldButtonsColour) {
    const DragCase& c = GetParam();
    const MouseScript drag{{1000, 0, 0, c.press}, {1100, 500, 500, MouseAction::Move}, {1200, 500, 500, c.release}};
    const std::string heldLine = "<line x1=\"101.4\" y1=\"111.4\" x2=\"458.6\" y2=\"468.6\" stroke=\"" +
                                 std::string(c.colour) + "\" stroke-width=\"3\"";
    EXPECT_THAT(PlotSvg(drag, "drag"), HasSubstr(heldLine));
}

INSTANTIATE_TEST_SUITE_P(Buttons, PlotSvgDrag,
                         ::testing::Values(DragCase{"left", MouseAction::LeftDown, MouseAction::LeftUp, "#1f6fb4"},
                                           DragCase{"right", MouseAction::RightDown, MouseAction::RightUp, "#d9480f"}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(PlotSvg, DrawsEachPauseAsAStemAtItsTime) {
    const std::string svg = PlotSvg(kScript, "Script 2 of a.mev");
    // 250 ms after the start, 250 ms tall; the right press 1000 ms after the start, 750 ms tall.
    EXPECT_THAT(svg, HasSubstr("<line x1=\"259.5\" y1=\"755\" x2=\"259.5\" y2=\"698.3\""));
    EXPECT_THAT(svg, HasSubstr("<line x1=\"798.2\" y1=\"755\" x2=\"798.2\" y2=\"585\""));
    EXPECT_THAT(svg, HasSubstr("<line x1=\"870\" y1=\"755\" x2=\"870\" y2=\"732.3\""));
    EXPECT_THAT(svg, HasSubstr("<circle cx=\"259.5\" cy=\"698.3\" r=\"6\""));
    EXPECT_THAT(svg, HasSubstr("<circle cx=\"259.5\" cy=\"755\" r=\"9\""));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"792.2\" y=\"579\" width=\"12\""));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"861\" y=\"723.3\" width=\"18\""));
    EXPECT_THAT(svg, HasSubstr(">0.2 s</text>"));
    EXPECT_THAT(svg, HasSubstr(">1 s</text>"));
    EXPECT_THAT(svg, HasSubstr(">600 ms</text>"));
    EXPECT_THAT(svg, HasSubstr(">5 events, 1 left and 1 right clicks, 1.1 s, longest pause 750 ms</text>"));
}

TEST(PlotSvg, ShowsATimeGoingBackAndOtherActions) {
    const MouseScript odd{{100, 0, 0, MouseAction::Move}, {300, 10, 10, 0x40}, {200, 20, 0, MouseAction::Move}};
    const std::string svg = PlotSvg(odd, "odd");
    EXPECT_THAT(svg, HasSubstr(">other action (moves)<"));
    EXPECT_THAT(svg, HasSubstr(">time goes back: waits<"));
    // The step back stands at 200 ms, where the time line had got to: the right edge. The
    // box -1.2..21.2 by -1.2..11.2 is 600 wide and 12.4 * 600 / 22.4 = 332.1 high, so the
    // timeline runs from 90 + 332.1 + 95 = 517.1 down to 687.1.
    EXPECT_THAT(svg, HasSubstr("<line x1=\"870\" y1=\"517.1\" x2=\"870\" y2=\"687.1\" stroke=\"#d62728\""));
    // A wait until Esc has no length: the heading says so instead of a duration.
    EXPECT_THAT(svg, HasSubstr(">3 events, 0 left and 0 right clicks, waits until Esc at event 3, longest pause 200 ms<"));
}

// Whatever the title and however few the events, the picture opens.
struct WholeDocumentCase {
    const char* name;
    MouseScript script;
    std::string title;
    std::string text;    // as the picture holds it
    std::string absent;  // stands nowhere in the picture
};

void PrintTo(const WholeDocumentCase& c, std::ostream* os) { *os << c.name; }

class WholeDocuments : public ::testing::TestWithParam<WholeDocumentCase> {};

TEST_P(WholeDocuments, AreOneSvgWithEachTextClosedAndHoldTheirText) {
    const WholeDocumentCase& c = GetParam();
    const std::string svg = PlotSvg(c.script, c.title);
    EXPECT_THAT(svg, StartsWith("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_THAT(svg, EndsWith("</svg>\n"));
    EXPECT_EQ(Occurrences(svg, "<svg"), 1u);
    EXPECT_EQ(Occurrences(svg, "<text"), Occurrences(svg, "</text>"));
    EXPECT_THAT(svg, HasSubstr(c.text));
    EXPECT_THAT(svg, Not(HasSubstr(c.absent)));
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeDocuments,
    ::testing::Values(
        WholeDocumentCase{"TitleWithMarkupIsEscaped", kScript, "a<b & \"c\".mev",
                          ">a&lt;b &amp; &quot;c&quot;.mev</text>", "a<b"},
        // A Linux file name may be any bytes: Latin-1, a cut character, a control character, an
        // encoded surrogate or a lead byte past U+10FFFF. Each such byte becomes U+FFFD; whole
        // characters, a tab among them, stay as they are.
        WholeDocumentCase{"TitleBytesXmlCannotHoldBecomeReplacementCharacters", kScript,
                          "caf\xE9 \xC3 \x01\t\xED\xA0\x80 \xFC\x80\x80\x80 \xC3\xA4 \xF0\x9F\x96\xB1.mev",
                          ">caf" + kReplacement + " " + kReplacement + " " + kReplacement + "\t" + kReplacement +
                              kReplacement + kReplacement + " " + kReplacement + kReplacement + kReplacement +
                              kReplacement + " \xC3\xA4 \xF0\x9F\x96\xB1.mev</text>",
                          "\x01"},
        WholeDocumentCase{"EmptyScriptSaysItHasNoEvents", {}, "empty", ">no events</text>", "<polyline"}),
    [](const ::testing::TestParamInfo<WholeDocumentCase>& info) { return std::string(info.param.name); });

// The labels of the time axis (below the timeline) and of the pause axis (beside it).
struct AxisLabels {
    std::vector<std::string> time;
    std::vector<std::string> pause;
};

AxisLabels TimelineLabels(const std::string& svg) {
    static const std::regex label(
        "font-size=\"11\" text-anchor=\"(middle|end)\">([0-9.]+ (ms|s|min|h))</text>");
    AxisLabels labels;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
        ((*it)[1] == "middle" ? labels.time : labels.pause).push_back((*it)[2]);
    }
    return labels;
}

struct TimeAxisCase {
    const char* name;
    std::int32_t span;  // ms from the first event to the second
    std::vector<std::string> time;
    std::vector<std::string> pause;
    std::string heading;  // the duration as the heading gives it
};

// A failure names the case, not its bytes.
void PrintTo(const TimeAxisCase& c, std::ostream* os) { *os << c.name; }

class TimeAxes : public ::testing::TestWithParam<TimeAxisCase> {};

TEST_P(TimeAxes, AreLabelledWithDistinctRoundedValuesInAUnitThatFitsTheSpan) {
    const TimeAxisCase& c = GetParam();
    const std::string svg = PlotSvg({{0, 0, 0, MouseAction::Move}, {c.span, 10, 10, MouseAction::Move}}, "t");
    const AxisLabels labels = TimelineLabels(svg);
    EXPECT_EQ(labels.time, c.time);
    EXPECT_EQ(labels.pause, c.pause);
    EXPECT_THAT(svg, HasSubstr(", " + c.heading + ", longest pause " + std::to_string(c.span) + " ms<"));
}

std::vector<std::string> Labels(std::initializer_list<int> values, const char* unit) {
    std::vector<std::string> labels;
    for (int value : values) labels.push_back(std::to_string(value) + " " + unit);
    return labels;
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TimeAxes,
    ::testing::Values(
        TimeAxisCase{"fifteen_ms", 15, Labels({0, 2, 4, 6, 8, 10, 12, 14}, "ms"), Labels({0, 5, 10, 15}, "ms"),
                     "15 ms"},
        TimeAxisCase{"ninety_ms", 90, Labels({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, "ms"),
                     Labels({0, 20, 40, 60, 80}, "ms"), "90 ms"},
        TimeAxisCase{"five_s", 5000,
                     {"0 s", "0.5 s", "1 s", "1.5 s", "2 s", "2.5 s", "3 s", "3.5 s", "4 s", "4.5 s", "5 s"},
                     Labels({0, 1, 2, 3, 4, 5}, "s"), "5 s"},
        TimeAxisCase{"five_min", 300000,
                     {"0 min", "0.5 min", "1 min", "1.5 min", "2 min", "2.5 min", "3 min", "3.5 min", "4 min",
                      "4.5 min", "5 min"},
                     Labels({0, 1, 2, 3, 4, 5}, "min"), "5 min 0 s"},
        TimeAxisCase{"three_h", 10800000, {"0 h", "0.5 h", "1 h", "1.5 h", "2 h", "2.5 h", "3 h"},
                     Labels({0, 1, 2, 3}, "h"), "3 h 0 min"},
        TimeAxisCase{"forty_h", 144000000, Labels({0, 6, 12, 18, 24, 30, 36}, "h"), Labels({0, 12, 24, 36}, "h"),
                     "40 h 0 min"}),
    [](const ::testing::TestParamInfo<TimeAxisCase>& info) { return std::string(info.param.name); });

}  // namespace
