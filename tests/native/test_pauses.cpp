/*
 * Checks the pause between two event times as unsigned 32-bit arithmetic gives it, and from which
 * length on a pause counts as endless. Each row of the table feeds both PauseBetween and
 * IsEndlessPause.
 */
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "model/Pauses.h"

namespace {

// The times are signed while the pause is unsigned, so a later time below the earlier one yields a
// huge pause, not a negative one.
struct PauseCase {
    const char* name;
    std::int32_t earlier;
    std::int32_t later;
    std::uint32_t pause;
    bool endless;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.earlier << " then " << c.later; }

class PauseTable : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseTable, IsTheUnsignedDifferenceAndEndlessFromHalfTheRange) {
    const PauseCase& c = GetParam();
    EXPECT_EQ(PauseBetween(c.earlier, c.later), c.pause);
    EXPECT_EQ(IsEndlessPause(PauseBetween(c.earlier, c.later)), c.endless);
}

// The difference is taken modulo 2^32: from 2147483647 to -2147483648 is 1, and from 10 to 9 is
// 4294967295. The limit is 2^31, with 2147483647 the last pause that ends.
INSTANTIATE_TEST_SUITE_P(
    Times, PauseTable,
    ::testing::Values(PauseCase{"equal times", 42, 42, 0, false},
                      PauseCase{"a recorded pause", 0, 15, 15, false},
                      PauseCase{"negative times", -20, -5, 15, false},
                      PauseCase{"across zero", -1, 0, 1, false},
                      PauseCase{"across the top of the range", 2147483647, -2147483648, 1, false},
                      PauseCase{"the longest pause that ends", 0, 2147483647, 2147483647u, false},
                      PauseCase{"the shortest endless pause", 0, -2147483648, 2147483648u, true},
                      PauseCase{"one below the time before", 10, 9, 4294967295u, true},
                      PauseCase{"five below the time before", 10, 5, 4294967291u, true},
                      PauseCase{"from the top back to zero", 2147483647, 0, 2147483649u, true}),
    NameFromDescription());

}  // namespace
