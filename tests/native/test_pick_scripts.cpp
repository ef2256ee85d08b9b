/*
 * Checks how a text such as "3,1" or "2-4" selects scripts from a list, in which order, and which
 * texts are refused. FourScripts makes scripts that can be told apart by their content,
 * PickScripts selects from them, and NumbersOf turns the result back into numbers to compare.
 * Refusals are checked by the text of the ToolError, and ParseScriptNumbers is also called
 * directly with small counts.
 */
#include <cstddef>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/verbs/Verbs.h"

namespace {

using ::testing::HasSubstr;

// Four scripts; script N holds N events whose x is N.
ScriptList FourScripts() {
    ScriptList scripts;
    for (int n = 1; n <= 4; ++n) {
        MouseScript script;
        for (int i = 0; i < n; ++i) script.push_back({i * 10, n, -n, MouseAction::Move});
        scripts.push_back(script);
    }
    return scripts;
}

// Reads each script's number from its first event, so no script may be empty. The size check works
// because script N has N events; it shows that a pick brings the whole script along.
std::vector<int> NumbersOf(const ScriptList& scripts) {
    std::vector<int> numbers;
    for (const MouseScript& script : scripts) {
        numbers.push_back(script.front().x);
        EXPECT_EQ(script.size(), static_cast<std::size_t>(script.front().x));
    }
    return numbers;
}

struct PickCase {
    const char* list;
    std::vector<int> expected;
};

class PickTable : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickTable, ChoosesAndOrdersTheNamedScripts) {
    EXPECT_EQ(NumbersOf(PickScripts(FourScripts(), GetParam().list)), GetParam().expected);
}

// A range runs in the direction it is written, so "4-2" gives 4, 3, 2. Repeats are kept: "1,1,2-1"
// gives 1, 1, 2, 1. Spaces around an item and a leading zero are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickTable,
    ::testing::Values(PickCase{"3,1", {3, 1}}, PickCase{"2-4", {2, 3, 4}}, PickCase{"1-4", {1, 2, 3, 4}},
                      PickCase{"4-2", {4, 3, 2}}, PickCase{"4", {4}}, PickCase{"1", {1}},
                      PickCase{"3-3", {3}}, PickCase{"1,1,2-1", {1, 1, 2, 1}},
                      PickCase{" 2 , 4-4 ,1", {2, 4, 1}}, PickCase{"04", {4}}));

struct BadListCase {
    const char* list;
    const char* message;
};

class PickRefuses : public ::testing::TestWithParam<BadListCase> {};

TEST_P(PickRefuses, AMalformedListOrAMissingScript) {
    try {
        PickScripts(FourScripts(), GetParam().list);
        // Reached only if nothing was thrown. Without it a list accepted by mistake would pass the
        // test.
        FAIL() << "expected a ToolError";
    } catch (const ToolError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// Items count from 1 and empty ones count too, so "1," fails at item 2. A range reaching past the
// end is refused whole, not shortened to 2-4. The 23-digit number must end as a missing script and
// not wrap round to a valid one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickRefuses,
    ::testing::Values(
        BadListCase{"", "script list \"\", item 1 \"\": expected a script number such as 3 or a range such as 2-4"},
        BadListCase{"1,,2", "item 2 \"\": expected a script number"},
        BadListCase{"1,", "item 2 \"\": expected a script number"},
        BadListCase{"0", "item 1 \"0\": script numbers count from 1"},
        BadListCase{"2,5", "item 2 \"5\": no such script; the file has 4 scripts"},
        BadListCase{"2-5", "item 1 \"2-5\": no such script; the file has 4 scripts"},
        BadListCase{"0-2", "item 1 \"0-2\": script numbers count from 1"},
        BadListCase{"x", "item 1 \"x\": expected a script number"},
        BadListCase{"1-", "item 1 \"1-\": expected a script number"},
        BadListCase{"-2", "item 1 \"-2\": expected a script number"},
        BadListCase{"1-2-3", "item 1 \"1-2-3\": expected a script number"},
        BadListCase{"+1", "item 1 \"+1\": expected a script number"},
        BadListCase{"1.5", "item 1 \"1.5\": expected a script number"},
        BadListCase{"3;1", "item 1 \"3;1\": expected a script number"},
        BadListCase{"99999999999999999999999", "no such script; the file has 4 scripts"}));

TEST(PickScripts, CountsTheScriptsOfTheFileItIsGiven) {
    // The text counts from 1 but the result holds indices from 0, so "2-1" becomes 1, 0.
    EXPECT_EQ(ParseScriptNumbers("2-1", 2), (std::vector<std::size_t>{1, 0}));
    try {
        // With no scripts even number 1 is missing, so a count of 0 has to be handled as well.
        ParseScriptNumbers("1", 0);
        FAIL() << "expected a ToolError";
    } catch (const ToolError& error) {
        EXPECT_THAT(error.what(), HasSubstr("no such script; the file has 0 scripts"));
    }
    EXPECT_THAT([] { ParseScriptNumbers("2", 1); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("the file has 1 script")));
}

}  // namespace
