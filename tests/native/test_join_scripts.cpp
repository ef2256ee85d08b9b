#include <cstdint>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/verbs/Verbs.h"

namespace {

using ::testing::HasSubstr;

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -2147483647 - 1;

std::vector<std::int32_t> TimesOf(const ScriptList& scripts) {
    // EXPECT records a wrong size but goes on, so at(0) below is what turns an empty list into an
    // exception instead of undefined behaviour.
    EXPECT_EQ(scripts.size(), 1u);
    std::vector<std::int32_t> times;
    for (const MouseEvent& event : scripts.at(0)) times.push_back(event.time);
    return times;
}

// The third script steps back 2 ms, which join keeps as it is.
ScriptList ThreeScriptsAndAnEmptyOne() {
    return ScriptList{
        {{100, 1, 1, MouseAction::Move}, {110, 2, 2, MouseAction::LeftDown}},
        {},
        {{5000, 3, 3, MouseAction::LeftUp}, {5003, 4, 4, MouseAction::Move}, {5001, 5, 5, 7}},
        {{-7, -6, 6, MouseAction::RightDown}},
    };
}

TEST(JoinScripts, ChainsEachScriptThePauseAfterThePreviousOnesLastEvent) {
    const ScriptList joined = JoinScripts(ThreeScriptsAndAnEmptyOne(), 20);
    // The third script's 5000 moves to 110 + 20 = 130, and its other times keep their distance:
    // 133, then 131. The next script starts at 131 + 20 = 151, counted from the last event, not
    // from the latest time 133. The empty script adds no pause.
    EXPECT_EQ(TimesOf(joined), (std::vector<std::int32_t>{100, 110, 130, 133, 131, 151}));
    const MouseScript& events = joined.at(0);
    ASSERT_EQ(events.size(), 6u);
    // The input numbers y from 1 to 6 across the scripts, so this proves that no event was lost,
    // repeated or reordered.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].y, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(events[4].action, 7);
    EXPECT_EQ(events[5].x, -6);
    EXPECT_EQ(events[5].action, MouseAction::RightDown);
}

TEST(JoinScripts, WithoutAPauseTheNextScriptStartsAtThePreviousEnd) {
    EXPECT_EQ(TimesOf(JoinScripts(ThreeScriptsAndAnEmptyOne(), 0)),
              (std::vector<std::int32_t>{100, 110, 110, 113, 111, 111}));
}

TEST(JoinScripts, AlwaysGivesOneScript) {
    EXPECT_EQ(JoinScripts(ScriptList{}, 5), (ScriptList{MouseScript{}}));
    EXPECT_EQ(JoinScripts(ScriptList{{}, {}}, 5), (ScriptList{MouseScript{}}));
    const MouseScript single{{-40, 0, 0, MouseAction::Move}, {-30, 0, 0, MouseAction::Move}};
    // The first script keeps its own times, negative ones included, and no pause is added when
    // nothing follows.
    EXPECT_EQ(JoinScripts(ScriptList{single}, 5), (ScriptList{single}));
}

TEST(JoinScripts, RefusesTimesPastTheRangeUnlessTheInputAlreadyCrossedTheWrap) {
    const ScriptList nearTheTop{{{kMax - 5, 0, 0, 0}, {kMax, 0, 0, 0}}, {{0, 0, 0, 0}, {10, 0, 0, 0}}};
    EXPECT_THAT([&] { JoinScripts(nearTheTop, 0); },
                ::testing::ThrowsMessage<ToolError>(
                    HasSubstr("the joined script, event 4: the new time 2147483657 is outside")));
    EXPECT_THAT([&] { JoinScripts(nearTheTop, 1); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("event 3: the new time 2147483648")));

    // kMax - 1 then kMin is a 2 ms pause to playback: the input crosses the wrap, so the
    // joined times go on across it.
    const ScriptList acrossTheWrap{{{kMax - 1, 0, 0, 0}, {kMin, 0, 0, 0}}, {{0, 0, 0, 0}, {5, 0, 0, 0}}};
    EXPECT_EQ(TimesOf(JoinScripts(acrossTheWrap, 3)),
              (std::vector<std::int32_t>{kMax - 1, kMin, kMin + 3, kMin + 8}));
}

}  // namespace
