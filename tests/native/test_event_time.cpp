/*
 * Checks EventTimeMs, which turns a current and a start reading in nanoseconds into whole
 * milliseconds since the start, cut to a signed 32-bit value. One parameterised test feeds both
 * tables, one for rounding and one for values past the 32-bit range. A separate test walks through
 * a single millisecond to show that the result holds still until the next one begins.
 */
#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "recorder/EventTime.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

struct TimeCase {
    std::int64_t startNs;
    std::int64_t elapsedNs;
    std::int32_t expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << "start " << c.startNs << " ns elapsed " << c.elapsedNs << " ns";
}

class EventTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EventTimeTable, WholeMillisecondsSinceTheStartKeptAsLow32Bits) {
    const TimeCase c = GetParam();
    EXPECT_EQ(EventTimeMs(c.startNs + c.elapsedNs, c.startNs), c.expected)
        << "start " << c.startNs << " elapsed " << c.elapsedNs;
}

// The large and negative starts show that the subtraction must come before the division. From
// 123456789012345, adding 1999999 gives 123456791012344; dividing both first would give 123456791
// - 123456789 = 2 instead of 1.
INSTANTIATE_TEST_SUITE_P(
    Truncation, EventTimeTable,
    ::testing::Values(TimeCase{0, 0, 0}, TimeCase{0, 999'999, 0}, TimeCase{0, kMs, 1},
                      TimeCase{0, 1'999'999, 1}, TimeCase{0, 2'000'000, 2},
                      TimeCase{123'456'789'012'345, 1'999'999, 1},
                      TimeCase{123'456'789'012'345, 2'000'000, 2},
                      TimeCase{-5'000'000'000, 2'500'000, 2},
                      // Toward zero, not toward minus infinity.
                      TimeCase{0, -1'999'999, -1}, TimeCase{0, -999'999, 0}));

// 2147483648 ms is one past the largest int32, so it becomes the smallest; 4294967296 ms is 2^32
// and comes back to 0. In the last row three full wraps vanish, the 123 ns are cut off and 77
// remains.
INSTANTIATE_TEST_SUITE_P(
    Wrap, EventTimeTable,
    ::testing::Values(
        TimeCase{0, INT64_C(2147483647) * kMs, std::numeric_limits<std::int32_t>::max()},
        TimeCase{0, INT64_C(2147483647) * kMs + 999'999, std::numeric_limits<std::int32_t>::max()},
        TimeCase{0, INT64_C(2147483648) * kMs, std::numeric_limits<std::int32_t>::min()},
        TimeCase{0, INT64_C(4294967295) * kMs, -1},
        TimeCase{0, INT64_C(4294967296) * kMs, 0},
        TimeCase{0, (INT64_C(4294967296) + 5) * kMs, 5},
        TimeCase{1'000, (INT64_C(3) * 4294967296 + 77) * kMs + 123, 77}));

TEST(EventTime, EventsInTheSameMillisecondGetEqualTimes) {
    // The start lies 543210 ns into a millisecond of the clock, so the clock itself enters a new
    // millisecond partway through the loop. The result must not change there, because milliseconds
    // count from the start.
    const std::int64_t start = 9'876'543'210;
    const std::int32_t first = EventTimeMs(start + 42 * kMs, start);
    for (std::int64_t offset = 1; offset < kMs; offset += 99'991) {
        EXPECT_EQ(EventTimeMs(start + 42 * kMs + offset, start), first) << "offset " << offset;
    }
    EXPECT_EQ(first, 42);
    EXPECT_EQ(EventTimeMs(start + 43 * kMs, start), 43);
}

}  // namespace
