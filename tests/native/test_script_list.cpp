/*
 * Checks the helpers that tie rows of a list on screen to entries of a ScriptList: the label of a
 * row, the index behind a selection, and the removal of one script. Numbered scripts serve as test
 * data, since each can be recognised by its length and its values after others have gone. The
 * tables cover the limits of each helper, and the single tests chain the helpers as a selection or
 * a deletion would.
 */
#include <climits>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/MouseEvent.h"
#include "model/ScriptList.h"

namespace {

using ::testing::ElementsAre;

// Script i holds i + 1 events whose time is i, so both its identity and its content
// show after it has moved.
ScriptList NumberedScripts(std::size_t count) {
    ScriptList scripts;
    for (std::size_t i = 0; i < count; ++i) {
        // The cast is needed because braces do not allow a size_t to narrow to a 32-bit field.
        // Script 2, for example, holds three events of 2, 20, -2.
        const auto id = static_cast<std::int32_t>(i);
        scripts.push_back(MouseScript(i + 1, MouseEvent{id, id * 10, -id, MouseAction::LeftDown}));
    }
    return scripts;
}

// Labels are made from positions alone, so this shows the numbering a list of this length gets,
// whatever its scripts contain.
std::vector<std::wstring> RowLabels(const ScriptList& scripts) {
    std::vector<std::wstring> rows;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        rows.push_back(ScriptRowLabel(i));
    }
    return rows;
}

struct SelectionCase {
    const char* name;
    int selection;
    std::size_t count;
    std::optional<std::size_t> expected;

    // GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }
};

class ScriptSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ScriptSelection, SelectionNamesAnEntryOnlyWhenBelowTheCount) {
    const SelectionCase& c = GetParam();
    // Compares optionals, so row 0 and no row stay different results.
    EXPECT_EQ(ScriptIndexFromSelection(c.selection, c.count), c.expected);
}

// The selection is signed and the count is not. The negative rows need care because -1 converted
// to size_t becomes the largest value, while INT_MIN and INT_MAX check the ends of the int range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSelection,
    ::testing::Values(SelectionCase{"NoSelection", -1, 3, std::nullopt},
                      SelectionCase{"NoSelectionInEmptyList", -1, 0, std::nullopt},
                      SelectionCase{"RowZeroOfEmptyList", 0, 0, std::nullopt},
                      SelectionCase{"FirstRow", 0, 3, 0},
                      SelectionCase{"LastRow", 2, 3, 2},
                      SelectionCase{"JustPastTheEnd", 3, 3, std::nullopt},
                      SelectionCase{"TenthOfTwelve", 9, 12, 9},
                      SelectionCase{"OtherNegative", -2, 3, std::nullopt},
                      SelectionCase{"MostNegative", INT_MIN, 3, std::nullopt},
                      SelectionCase{"Largest", INT_MAX, 3, std::nullopt}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

struct LabelCase {
    std::size_t index;
    std::wstring label;
};

class ScriptLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ScriptLabel, RowShowsItsPositionCountedFromOne) {
    EXPECT_EQ(ScriptRowLabel(GetParam().index), GetParam().label);
}

// Indices 8 and 9 lie on both sides of the step from one digit to two, and the larger ones show
// that the number is neither padded nor cut.
INSTANTIATE_TEST_SUITE_P(Rows, ScriptLabel,
                         ::testing::Values(LabelCase{0, L"Mouse Set 1"},
                                           LabelCase{8, L"Mouse Set 9"},
                                           LabelCase{9, L"Mouse Set 10"},
                                           LabelCase{99, L"Mouse Set 100"},
                                           LabelCase{12344, L"Mouse Set 12345"}));

// Twelve rows go past the point where sorting by text would differ from sorting by position: as
// text, "Mouse Set 10" comes before "Mouse Set 2".
TEST(ScriptRows, TwelveScriptsKeepTheirOrderPastRowNine) {
    const ScriptList scripts = NumberedScripts(12);
    EXPECT_THAT(RowLabels(scripts),
                ElementsAre(L"Mouse Set 1", L"Mouse Set 2", L"Mouse Set 3", L"Mouse Set 4",
                            L"Mouse Set 5", L"Mouse Set 6", L"Mouse Set 7", L"Mouse Set 8",
                            L"Mouse Set 9", L"Mouse Set 10", L"Mouse Set 11", L"Mouse Set 12"));
}

TEST(ScriptRows, SelectingRowTenGivesTheTenthScript) {
    const ScriptList scripts = NumberedScripts(12);
    const std::optional<std::size_t> index = ScriptIndexFromSelection(9, scripts.size());
    // Has to end the test when there is no index, because reading an empty optional is undefined.
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(*index, 9u);
    EXPECT_EQ(ScriptRowLabel(*index), L"Mouse Set 10");
    // The tenth script: ten events at time 9.
    EXPECT_EQ(scripts[*index], MouseScript(10, MouseEvent{9, 90, -9, MouseAction::LeftDown}));
}

// The remaining ids are indices into the list as it was before the removal.
struct EraseCase {
    const char* name;
    std::size_t size;
    std::size_t index;
    bool erased;
    std::vector<std::size_t> remainingIds;

    friend void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }
};

class ScriptErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(ScriptErase, OtherScriptsKeepTheirOrderAndContent) {
    const EraseCase& c = GetParam();
    const ScriptList original = NumberedScripts(c.size);
    // Works on a copy, so the expected list can be put together from untouched scripts and
    // compared event by event.
    ScriptList scripts = original;
    EXPECT_EQ(EraseScriptAt(scripts, c.index), c.erased);
    ScriptList expected;
    for (std::size_t id : c.remainingIds) {
        expected.push_back(original[id]);
    }
    EXPECT_EQ(scripts, expected);
}

// An index at or past the size must return false and leave the list as it was. SIZE_MAX also
// catches a bound written as index + 1 <= size, where the sum would wrap to 0 and pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErase,
    ::testing::Values(EraseCase{"FirstOfThree", 3, 0, true, {1, 2}},
                      EraseCase{"MiddleOfThree", 3, 1, true, {0, 2}},
                      EraseCase{"LastOfThree", 3, 2, true, {0, 1}},
                      EraseCase{"OnlyOne", 1, 0, true, {}},
                      EraseCase{"JustPastTheEnd", 3, 3, false, {0, 1, 2}},
                      EraseCase{"FarPastTheEnd", 3, SIZE_MAX, false, {0, 1, 2}},
                      EraseCase{"EmptyList", 0, 0, false, {}}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.name; });

TEST(ScriptErase, DeletingRowZeroOfThreeRenumbersTheOthersFromOne) {
    // Takes away the first row, the case in which both other scripts change position and so must
    // change label.
    ScriptList scripts = NumberedScripts(3);
    ASSERT_TRUE(EraseScriptAt(scripts, 0));
    EXPECT_THAT(RowLabels(scripts), ElementsAre(L"Mouse Set 1", L"Mouse Set 2"));
    // What were the second and third scripts, whole: two events at time 1, three at time 2.
    EXPECT_THAT(scripts, ElementsAre(MouseScript(2, MouseEvent{1, 10, -1, MouseAction::LeftDown}),
                                     MouseScript(3, MouseEvent{2, 20, -2, MouseAction::LeftDown})));
}

}  // namespace
