#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/timing/Retime.h"

namespace {

using ::testing::HasSubstr;

constexpr std::int32_t kMax = 2147483647;
// Written as a subtraction because 2147483648 does not fit a 32-bit int, and a leading minus would
// be applied only after the literal has its wider type.
constexpr std::int32_t kMin = -2147483647 - 1;

// Gives each event its own x, counting up from 10, so a test can tell whether a position stayed
// with its event: the third event has x 12.
MouseScript AtTimes(const std::vector<std::int32_t>& times) {
    MouseScript script;
    std::int32_t x = 10;
    for (std::int32_t time : times) script.push_back({time, x++, -5, MouseAction::Move});
    return script;
}

std::vector<std::int32_t> TimesOf(const MouseScript& script) {
    std::vector<std::int32_t> times;
    for (const MouseEvent& event : script) times.push_back(event.time);
    return times;
}

// Sets the speed alone and leaves the pause limits at their defaults. A factor that ParseSpeed
// refuses throws here, before Retime is reached.
RetimeOptions Speed(const char* factor) {
    RetimeOptions options;
    options.speed = ParseSpeed(factor);
    return options;
}

// One row of the table: the times of a single script before and after. The name becomes part of
// the test name, so it must be unique and hold only letters, digits and underscores.
struct RetimeCase {
    const char* name;
    std::vector<std::int32_t> input;
    RetimeOptions options;
    std::vector<std::int32_t> expected;
};

// A limit given as nullopt is not applied, and a null speed keeps the default, which leaves pauses
// as they are. The limits are passed on unchecked; Retime is what refuses a bad pair.
RetimeOptions Pauses(std::optional<std::uint32_t> maxPause, std::optional<std::uint32_t> minPause,
                     const char* speed = nullptr) {
    RetimeOptions options;
    if (speed) options.speed = ParseSpeed(speed);
    options.maxPause = maxPause;
    options.minPause = minPause;
    return options;
}

class RetimeTable : public ::testing::TestWithParam<RetimeCase> {};

TEST_P(RetimeTable, GivesTheHandWrittenTimes) {
    const RetimeCase& c = GetParam();
    const ScriptList result = Retime(ScriptList{AtTimes(c.input)}, c.options);
    // Must stop the test on failure, since the next line indexes the first script.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(TimesOf(result[0]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeTable,
    ::testing::Values(
        // Pauses 1,2,1,6 at double speed: 0.5 and 1.5 round up, from the first time, so
        // the rounding of one pause is not carried into the next.
        RetimeCase{"double_speed_rounds_from_the_first_time", {1000, 1001, 1003, 1004, 1010},
                   Speed("2"), {1000, 1001, 1002, 1002, 1005}},
        RetimeCase{"half_speed_doubles_every_pause", {1000, 1001, 1003, 1004, 1010}, Speed("0.5"),
                   {1000, 1002, 1006, 1008, 1020}},
        RetimeCase{"thirds_round_to_nearest", {0, 1, 2, 4, 5}, Speed("3"), {0, 0, 1, 1, 2}},
        // 33 / 4.4 is exactly 7.5: a double division gives 7.4999... and would round down.
        RetimeCase{"decimal_speed_is_exact", {0, 33}, Speed("4.4"), {0, 8}},
        RetimeCase{"slowest_speed", {-20, -10, 0}, Speed("0.1"), {-20, 80, 180}},
        RetimeCase{"fastest_speed", {5, 105, 155}, Speed("100"), {5, 6, 7}},
        RetimeCase{"max_pause_shortens_longer_pauses_only", {0, 10, 5000, 5020, 9000},
                   Pauses(100, std::nullopt), {0, 10, 110, 130, 230}},
        RetimeCase{"min_pause_lengthens_shorter_pauses_only", {0, 0, 3, 50, 51},
                   Pauses(std::nullopt, 20), {0, 20, 40, 87, 107}},
        RetimeCase{"both_limits", {0, 1, 500, 510}, Pauses(100, 20), {0, 20, 120, 140}},
        // The limits bound the pauses after the speed change: 400 -> 200 -> 150, 30 -> 15 -> 20.
        RetimeCase{"limits_apply_after_the_speed", {0, 400, 430}, Pauses(150, 20, "2"), {0, 150, 170}},
        // Speed and bounds are one step: 2,000,000,000 ms at half speed would be 4,000,000,000,
        // too long for the format, but the bound makes it 100; the 10 ms after it become 20.
        RetimeCase{"max_pause_bounds_a_pause_the_speed_made_too_long", {0, 2000000000, 2000000010},
                   Pauses(100, std::nullopt, "0.5"), {0, 100, 120}},
        RetimeCase{"no_option_changes_nothing", {7, 9, 9, 100}, RetimeOptions{}, {7, 9, 9, 100}},
        // 2147483647 then -2147483648 is a 1 ms pause to playback; this script already
        // crosses the wrap, so the result is written across it the same way.
        RetimeCase{"times_across_the_wrap_stay_pauses", {kMax - 4, kMax, kMin + 5, kMin + 9},
                   Speed("0.5"), {kMax - 4, kMin + 3, kMin + 15, kMin + 23}},
        // A time below its predecessor's: --max-pause shortens it like any longer pause.
        RetimeCase{"max_pause_mends_a_time_going_back", {1000, 1200, 50, 60},
                   Pauses(300, std::nullopt, "2"), {1000, 1100, 1400, 1405}}),
    [](const ::testing::TestParamInfo<RetimeCase>& info) { return std::string(info.param.name); });

TEST(Retime, EveryScriptOnItsOwnAndEmptyOrSingleScriptsUnchanged) {
    MouseScript buttons = AtTimes({-8, -4, 0});
    buttons[0].action = MouseAction::RightDown;
    buttons[2].action = MouseAction::RightUp;
    const ScriptList input{AtTimes({100, 104}), {}, AtTimes({kMin}), buttons};
    const ScriptList result = Retime(input, Speed("2"));
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(TimesOf(result[0]), (std::vector<std::int32_t>{100, 102}));
    EXPECT_TRUE(result[1].empty());
    EXPECT_EQ(TimesOf(result[2]), (std::vector<std::int32_t>{kMin}));
    EXPECT_EQ(TimesOf(result[3]), (std::vector<std::int32_t>{-8, -6, -4}));
    // Positions and actions travel with their times.
    EXPECT_EQ(result[3][2].x, 12);
    EXPECT_EQ(result[3][2].y, -5);
    EXPECT_EQ(result[3][0].action, MouseAction::RightDown);
    EXPECT_EQ(result[3][2].action, MouseAction::RightUp);
}

// The message is a fragment that must occur in the error text, not the whole of it.
struct RefusedCase {
    const char* name;
    std::vector<std::int32_t> input;
    RetimeOptions options;
    const char* message;
};

class RetimeRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RetimeRefuses, WithAMessageNamingTheEvent) {
    const RefusedCase& c = GetParam();
    try {
        // The one-event script in front must pass without complaint and makes the script under
        // test number 2, so a message that always said script 1 would fail.
        Retime(ScriptList{AtTimes({0}), AtTimes(c.input)}, c.options);
        // Reached only when nothing was thrown. FAIL records the failure and returns, so the catch
        // below does not see it.
        FAIL() << "expected a ToolError";
    } catch (const ToolError& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeRefuses,
    ::testing::Values(
        // 2147483000 + 600 * 10 would wrap a script that never crossed the wrap.
        RefusedCase{"slowing_past_the_largest_time", {2147483000, 2147483600}, Speed("0.1"),
                    "script 2, event 2: the new time 2147489000 is outside"},
        RefusedCase{"lengthening_past_the_largest_time", {kMax - 10, kMax - 9, kMax},
                    Pauses(std::nullopt, 6), "script 2, event 3: the new time 2147483652"},
        RefusedCase{"a_pause_too_long_for_the_format", {0, 1, 300000000}, Speed("0.1"),
                    "script 2, event 3: the new pause of 2999999990 ms"},
        // Only a shortening bound can bring such a pause back within the format.
        RefusedCase{"a_pause_too_long_for_the_format_with_min_pause", {0, 1, 300000000}, Pauses(std::nullopt, 5, "0.1"),
                    "script 2, event 3: the new pause of 2999999990 ms"},
        RefusedCase{"a_time_going_back_without_max_pause", {10, 20, 15}, Speed("2"),
                    "script 2, event 3: its time is below its predecessor's"},
        RefusedCase{"min_above_max", {0, 1}, Pauses(10, 11), "--min-pause 11 is longer than --max-pause 10"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The numerator is the digits without the point and the denominator a power of ten, not reduced:
// 0.125 stays 125/1000 rather than 1/8. Six decimal places are accepted, and leading zeros add
// nothing.
TEST(RetimeSpeed, ReadsPlainDecimalsExactly) {
    const SpeedFactor two = ParseSpeed("2");
    EXPECT_EQ(two.numerator, 2u);
    EXPECT_EQ(two.denominator, 1u);
    const SpeedFactor exact = ParseSpeed("0.125");
    EXPECT_EQ(exact.numerator, 125u);
    EXPECT_EQ(exact.denominator, 1000u);
    EXPECT_EQ(ParseSpeed("100.000000").numerator, 100000000u);
    EXPECT_EQ(ParseSpeed("0.1").numerator, 1u);
    EXPECT_EQ(ParseSpeed("000.5").numerator, 5u);
}

TEST(RetimeSpeed, RefusesWhatIsNotASpeedFromATenthToAHundred) {
    for (const char* text : {"", ".", "2.", "-1", "+2", "1e2", "0x2", "2,5", " 2", "abc", "0.0999999",
                             "0", "0.09", "100.1", "101", "99999999999999999999", "1.2345678"}) {
        EXPECT_THROW(ParseSpeed(text), ToolError) << '"' << text << '"';
    }
    try {
        ParseSpeed("250");
        FAIL() << "expected a ToolError";
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "--speed: \"250\" is not a decimal number from 0.1 to 100");
    }
}

}  // namespace
