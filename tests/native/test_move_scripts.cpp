/*
 * Checks how script positions are shifted and scaled, and how the texts of the two options are
 * read. Table cases pass their texts through ParseOffset and ParseScale into MoveOptions and then
 * through MoveScripts, which has to leave times, actions and empty scripts unchanged. The
 * remaining tests expect a ToolError, whose message names the script and event counted from 1 or
 * quotes the rejected text.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/verbs/Verbs.h"

namespace {

using ::testing::HasSubstr;

struct Point {
    std::int32_t x;
    std::int32_t y;
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

// GoogleTest finds this by argument type and uses it to show a failed position as (x,y) instead of
// raw bytes.
void PrintTo(const Point& p, std::ostream* out) { *out << '(' << p.x << ',' << p.y << ')'; }

// A null offset or scale leaves that option unset. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct MoveCase {
    const char* name;
    const char* offset;  // nullptr: not given
    const char* scale;
    std::vector<Point> input;
    std::vector<Point> expected;
};

class MoveTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTable, GivesTheHandWrittenPositions) {
    const MoveCase& c = GetParam();
    MoveOptions options;
    if (c.offset) options.offset = ParseOffset(c.offset);
    if (c.scale) options.scale = ParseScale(c.scale);
    MouseScript script;
    std::int32_t time = 0;
    // Braced initialisers are evaluated left to right, so the last field sees time already raised:
    // the first event has time 0 and LeftDown, the second has time 1 and 33. The actions thus
    // alternate, and a changed or swapped one is noticed.
    for (const Point& p : c.input) script.push_back({time++, p.x, p.y, time % 2 ? MouseAction::LeftDown : 33});
    // The leading empty script has to come back empty and in its place, not be dropped.
    const ScriptList moved = MoveScripts(ScriptList{{}, script}, options);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_TRUE(moved[0].empty());
    std::vector<Point> positions;
    for (std::size_t i = 0; i < moved[1].size(); ++i) {
        positions.push_back({moved[1][i].x, moved[1][i].y});
        EXPECT_EQ(moved[1][i].time, script[i].time);
        EXPECT_EQ(moved[1][i].action, script[i].action);
    }
    EXPECT_EQ(positions, c.expected);
}

// Upward scaling rounds the same way: 1279 * 1920 / 1280 = 1918.5 gives 1919, and 1 gives 1.5, so
// 2. With both options, x 200 is halved to 100 and then moved by 100 to 200, where the opposite
// order would give 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTable,
    ::testing::Values(
        MoveCase{"offset", "-1920,5", nullptr, {{0, 0}, {100, -3}, {-5, 1079}}, {{-1920, 5}, {-1820, 2}, {-1925, 1084}}},
        // Two thirds: 1919 -> 1279.33, 1 -> 0.67, -2 -> -1.33, 3 -> 2.
        MoveCase{"scale_to_the_nearest_pixel", nullptr, "1920x1080:1280x720",
                 {{1919, 1080}, {1, 3}, {-2, -1}, {0, 1079}}, {{1279, 720}, {1, 2}, {-1, -1}, {0, 719}}},
        // Exact halves round away from zero: 1.5 -> 2, -1.5 -> -2, 0.5 -> 1, -0.5 -> -1.
        MoveCase{"halves_away_from_zero", nullptr, "1000x1000:500x500", {{3, -3}, {1, -1}, {2, -2}},
                 {{2, -2}, {1, -1}, {1, -1}}},
        MoveCase{"scale_up", nullptr, "1280x720:1920x1080", {{1279, 719}, {-1280, 1}}, {{1919, 1079}, {-1920, 2}}},
        // Each side by its own ratio: x halved, y tripled.
        MoveCase{"scale_each_side_on_its_own", nullptr, "1000x100:500x300", {{10, 10}, {-3, -1}}, {{5, 30}, {-2, -3}}},
        // The offset comes after the scale, in the new screen's pixels.
        MoveCase{"scale_then_offset", "100,-10", "1920x1080:960x540", {{200, 20}, {-200, 0}}, {{200, 0}, {0, -10}}},
        MoveCase{"neither", nullptr, nullptr, {{-7, 8}}, {{-7, 8}}},
        MoveCase{"to_the_edges_of_the_range", "2147483647,-2147483648", nullptr, {{0, 0}}, {{2147483647, -2147483647 - 1}}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(MoveScripts, RefusesCoordinatesOutsideTheRange) {
    // Only the second event of the second script sits at the limits, x at the top and y at the
    // bottom. Everything else still fits after each change below, so the message has to name
    // exactly that event.
    const ScriptList scripts{{{0, 0, 0, 0}}, {{0, 5, 0, 0}, {1, 2147483647, -2147483647 - 1, 0}}};
    MoveOptions right;
    right.offset = ScreenOffset{1, 0};
    // The message shows the true sum, 2147483647 + 1, so the addition has to be done in more than
    // 32 bits.
    EXPECT_THAT([&] { MoveScripts(scripts, right); },
                ::testing::ThrowsMessage<ToolError>(
                    HasSubstr("script 2, event 2: the new x 2147483648 is outside")));
    MoveOptions up;
    up.offset = ScreenOffset{0, -1};
    EXPECT_THAT([&] { MoveScripts(scripts, up); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("script 2, event 2: the new y -2147483649")));
    MoveOptions grow;
    // The product 2147483647 * 1000000 is reported in full, so scaling needs a wide intermediate
    // value too.
    grow.scale = ParseScale("1x1:1000000x1");
    EXPECT_THAT([&] { MoveScripts(scripts, grow); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("script 2, event 2: the new x 2147483647000000")));
    MoveOptions taller;
    taller.scale = ParseScale("1x1:1x1000000");
    EXPECT_THAT([&] { MoveScripts(scripts, taller); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("script 2, event 2: the new y -2147483648000000")));
}

TEST(MoveScripts, RefusesMalformedOptions) {
    // Both numbers have to be there, whole, without spaces and within 32 bits; 3000000000 is
    // refused for its size alone.
    for (const char* text : {"", "1", "1,", ",1", "a,b", "1,2,3", "1.5,2", "3000000000,0", " 1,2", "1, 2"}) {
        EXPECT_THAT([&] { ParseOffset(text); },
                    ::testing::ThrowsMessage<ToolError>(HasSubstr("--offset: \"" + std::string(text) + "\"")))
            << text;
    }
    // Sides of 0, negative sides and signs are refused, and so is a capital X. 1000001 is one
    // above the largest side that the test before this one uses with success.
    for (const char* text : {"", "1920x1080", "0x1:1x1", "1920x1080:1280", "-1x1:1x1", "1x1:1x1x",
                             "1920X1080:1x1", "1x1:1000001x1", "1x+1:1x1", "1x1:1x1:1x1"}) {
        EXPECT_THAT([&] { ParseScale(text); },
                    ::testing::ThrowsMessage<ToolError>(HasSubstr("--scale: \"" + std::string(text) + "\"")))
            << text;
    }
    // Four different numbers, so a side stored in the wrong field cannot go unnoticed.
    const ScreenScale scale = ParseScale("1920x1080:1280x720");
    EXPECT_EQ(scale.fromWidth, 1920);
    EXPECT_EQ(scale.fromHeight, 1080);
    EXPECT_EQ(scale.toWidth, 1280);
    EXPECT_EQ(scale.toHeight, 720);
    const ScreenOffset offset = ParseOffset("-3,4");
    EXPECT_EQ(offset.dx, -3);
    EXPECT_EQ(offset.dy, 4);
}

}  // namespace
