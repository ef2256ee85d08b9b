#include <vector>

#include <gtest/gtest.h>

#include "mevtool/verbs/Verbs.h"

namespace {

TEST(MergeLists, PutsTheListsOneAfterAnotherKeepingEveryScript) {
    const MouseScript a{{0, 1, 1, MouseAction::Move}, {5, 1, 1, MouseAction::LeftDown}};
    const MouseScript b{{-3, -7, 2, MouseAction::RightUp}};
    const MouseScript c{{2147483647, 0, 0, 99}};
    const ScriptList merged = MergeLists({ScriptList{a, {}}, ScriptList{}, ScriptList{b}, ScriptList{c, a}});
    EXPECT_EQ(merged, (ScriptList{a, {}, b, c, a}));
    EXPECT_TRUE(MergeLists({}).empty());
    EXPECT_EQ(MergeLists({ScriptList{b}}), (ScriptList{b}));
}

}  // namespace
