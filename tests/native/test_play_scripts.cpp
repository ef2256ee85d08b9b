#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "FakeReplayEnvironment.h"
#include "mevtool/play/PlayScripts.h"

using ::testing::ElementsAreArray;

namespace {

// `mevtool play`'s passes through the player's loop: which script each pass plays, that the
// next pass follows the last event at once, how a stop ends it, and what it leaves held.
struct PlayCase {
    const char* name;
    std::optional<std::size_t> script;
    std::uint64_t passes;
    std::vector<std::int32_t> choices;  // what the random choice gives, in turn
    int stopAfterPlacements;            // negative: never
    bool complete;
    std::vector<ReplayCall> expected;
    std::vector<std::int32_t> countsAsked;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

const ScriptList kScripts = {
    {Ev(0, 10), Ev(30, 11, 0, MouseAction::LeftDown)},  // ends with the left button held
    {Ev(500, 20), Ev(510, 21, 0, MouseAction::RightDown), Ev(520, 21, 0, MouseAction::RightUp)},
    {},
};

class PlayScriptsTable : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayScriptsTable, PlaysThePassesAndLeavesNoButtonDown) {
    const PlayCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = Ms(1000);
    env.waitsAsAsked = true;
    if (c.stopAfterPlacements >= 0) env.StopAfterPlacements(c.stopAfterPlacements);
    std::vector<std::int32_t> countsAsked;
    std::size_t choice = 0;
    const IndexChooser choose = [&](std::int32_t count) {
        countsAsked.push_back(count);
        return c.choices[choice++ % c.choices.size()];
    };
    PlayProgress progress;

    const bool complete = PlayScripts(kScripts, PlayPlan{c.script, c.passes}, choose, env, progress);

    EXPECT_EQ(complete, c.complete);
    EXPECT_THAT(env.calls, ElementsAreArray(c.expected));
    EXPECT_THAT(countsAsked, ElementsAreArray(c.countsAsked));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayScriptsTable,
    ::testing::Values(
        // One pass of the second script; nothing held at its end.
        PlayCase{"OnePass", 1, 1, {0}, -1, true,
                 {PlaceAt(20, 0, 1000), PlaceAt(21, 0, 1010), InjectAt(MouseAction::RightDown, 1010),
                  PlaceAt(21, 0, 1020), InjectAt(MouseAction::RightUp, 1020)},
                 {}},
        // Three passes, each right after the last event of the one before; the press the
        // script ends with is played as recorded in every pass and released once at the end.
        PlayCase{"ThreePassesOfAScriptThatEndsPressed", 0, 3, {0}, -1, true,
                 {PlaceAt(10, 0, 1000), PlaceAt(11, 0, 1030), InjectAt(MouseAction::LeftDown, 1030),
                  PlaceAt(10, 0, 1030), PlaceAt(11, 0, 1060), InjectAt(MouseAction::LeftDown, 1060),
                  PlaceAt(10, 0, 1060), PlaceAt(11, 0, 1090), InjectAt(MouseAction::LeftDown, 1090),
                  InjectAt(MouseAction::LeftUp, 1090)},
                 {}},
        // Random: each pass draws from all the scripts; an empty one plays nothing.
        PlayCase{"RandomPasses", std::nullopt, 3, {2, 1, 0}, -1, true,
                 {PlaceAt(20, 0, 1000), PlaceAt(21, 0, 1010), InjectAt(MouseAction::RightDown, 1010),
                  PlaceAt(21, 0, 1020), InjectAt(MouseAction::RightUp, 1020), PlaceAt(10, 0, 1020),
                  PlaceAt(11, 0, 1050), InjectAt(MouseAction::LeftDown, 1050), InjectAt(MouseAction::LeftUp, 1050)},
                 {3, 3, 3}},
        // Until stopped: the stop comes at the first event of the third pass.
        PlayCase{"LoopUntilStopped", 1, 0, {0}, 7, false,
                 {PlaceAt(20, 0, 1000), PlaceAt(21, 0, 1010), InjectAt(MouseAction::RightDown, 1010),
                  PlaceAt(21, 0, 1020), InjectAt(MouseAction::RightUp, 1020), PlaceAt(20, 0, 1020),
                  PlaceAt(21, 0, 1030), InjectAt(MouseAction::RightDown, 1030), PlaceAt(21, 0, 1040),
                  InjectAt(MouseAction::RightUp, 1040), PlaceAt(20, 0, 1040)},
                 {}},
        // A stop in the middle of the second of three passes.
        PlayCase{"StoppedEarly", 0, 3, {0}, 3, false,
                 {PlaceAt(10, 0, 1000), PlaceAt(11, 0, 1030), InjectAt(MouseAction::LeftDown, 1030),
                  PlaceAt(10, 0, 1030), InjectAt(MouseAction::LeftUp, 1030)},
                 {}},
        // A stop as the last event of the last pass is released counts as stopped.
        PlayCase{"StoppedAtTheLastEvent", 1, 1, {0}, 3, false,
                 {PlaceAt(20, 0, 1000), PlaceAt(21, 0, 1010), InjectAt(MouseAction::RightDown, 1010),
                  PlaceAt(21, 0, 1020), InjectAt(MouseAction::RightUp, 1020)},
                 {}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

TEST(PlayScriptsProgress, TellsThePassTheScriptAndTheEventsReleased) {
    FakeReplayEnvironment env;
    env.waitsAsAsked = true;
    PlayProgress progress;
    std::vector<std::vector<std::uint64_t>> seen;
    env.onPlace = [&](FakeReplayEnvironment&) {
        seen.push_back({progress.pass.load(), progress.script.load(), progress.released.load()});
    };
    const IndexChooser unused = [](std::int32_t) { return 0; };

    PlayScripts(kScripts, PlayPlan{std::size_t{0}, 2}, unused, env, progress);

    // Each placement is seen before it is counted.
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint64_t>>{{1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}}));
    EXPECT_EQ(progress.released.load(), 2u);
}

// Which plans would replay a script without a pause, and so are refused before anything plays.
struct RepeatCase {
    const char* name;
    ScriptList scripts;
    std::optional<std::size_t> script;
    std::uint64_t passes;  // 0: until stopped
    std::optional<std::size_t> refused;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatsWithoutPause : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatsWithoutPause, NameTheScriptThatTakesNoTime) {
    const RepeatCase& c = GetParam();
    EXPECT_EQ(ScriptRepeatedWithoutPause(c.scripts, PlayPlan{c.script, c.passes}), c.refused);
}

const MouseScript kTimed = {Ev(0, 1), Ev(30, 2, 0, MouseAction::LeftDown), Ev(60, 2, 0, MouseAction::LeftUp)};
const MouseScript kInstant = {Ev(5, 1), Ev(5, 1, 0, MouseAction::LeftDown), Ev(5, 1, 0, MouseAction::LeftUp)};

const RepeatCase kRepeatCases[] = {
    {"one pass of a script that takes no time", {kTimed, kInstant}, 1, 1, std::nullopt},
    {"two passes of it", {kTimed, kInstant}, 1, 2, 1},
    {"a loop of it", {kTimed, kInstant}, 1, 0, 1},
    {"a loop of an empty script", {{}}, 0, 0, 0},
    {"a loop of a script that takes time beside one that does not", {kTimed, kInstant}, 0, 0, std::nullopt},
    {"one random pass over a list holding one that takes no time", {kTimed, kInstant}, std::nullopt, 1, std::nullopt},
    {"random passes over a list holding several that take no time", {kTimed, {}, kInstant}, std::nullopt, 3, 1},
    {"a random loop over scripts that all take time", {kTimed, kTimed}, std::nullopt, 0, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, RepeatsWithoutPause, ::testing::ValuesIn(kRepeatCases), NameFromDescription());

}  // namespace
