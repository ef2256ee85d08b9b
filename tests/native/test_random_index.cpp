#include <unistd.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "player/RandomIndex.h"

using ::testing::Each;
using ::testing::Eq;

namespace {

constexpr std::uint32_t kTwo31 = 0x80000000u;
constexpr std::uint32_t kMaxDraw = 0xFFFFFFFFu;
// A draw that every count accepts at once, placed after the scripted draws so that a
// call consuming one draw too many is seen rather than looping.
constexpr std::uint32_t kSentinel = kMaxDraw;

struct ScriptedDraws {
    std::vector<std::uint32_t> values;
    std::size_t used = 0;

    std::uint32_t operator()() {
        if (used >= values.size()) {
            ADD_FAILURE() << "more draws asked for than scripted";
            return kSentinel;
        }
        return values[used++];
    }
};

struct DrawCase {
    std::int32_t n;
    std::vector<std::uint32_t> draws;
    std::int32_t expected;
    std::size_t consumed;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << "n " << c.n << " draws";
    for (std::uint32_t d : c.draws) *os << " " << d;
}

class RandomIndexDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomIndexDraws, GivesTheIndexAndConsumesExactlyTheAcceptedAndRejectedDraws) {
    const DrawCase c = GetParam();
    ScriptedDraws source{c.draws};
    source.values.push_back(kSentinel);

    EXPECT_EQ(RandomIndexWith(c.n, source), c.expected);
    EXPECT_EQ(source.used, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    ChosenDraws, RandomIndexDraws,
    ::testing::Values(
        // Accepted without computing the threshold.
        DrawCase{3, {kTwo31}, 1, 1},
        // 0 is the only draw that 3 rejects.
        DrawCase{3, {0, kTwo31}, 1, 2},
        DrawCase{3, {kMaxDraw}, 2, 1},
        // ceil(2^32 / 10) leaves 4 in the low word, below the threshold 6.
        DrawCase{10, {429496730u, kTwo31 + 1}, 5, 2},
        DrawCase{7, {1}, 0, 1},
        DrawCase{2, {kMaxDraw}, 1, 1}));

INSTANTIATE_TEST_SUITE_P(
    Rejections, RandomIndexDraws,
    ::testing::Values(
        DrawCase{3, {1}, 0, 1},
        DrawCase{3, {0, 0, 0, kTwo31}, 1, 4},
        // Low words 0 and 2 are below 6 and rejected; 6 itself is accepted.
        DrawCase{10, {kTwo31, 0, kTwo31 + 1}, 5, 3},
        DrawCase{10, {1288490189u, kTwo31 + 1}, 5, 2},
        DrawCase{10, {1717986919u}, 4, 1},
        // The largest count: threshold 2, so the draw 0 is rejected.
        DrawCase{std::numeric_limits<std::int32_t>::max(), {0, kMaxDraw}, 2147483646, 2}));

INSTANTIATE_TEST_SUITE_P(
    SmallCounts, RandomIndexDraws,
    ::testing::Values(DrawCase{1, {0}, 0, 1}, DrawCase{1, {kMaxDraw}, 0, 1},
                      DrawCase{1, {12345}, 0, 1}, DrawCase{0, {}, 0, 0},
                      DrawCase{-1, {}, 0, 0},
                      DrawCase{std::numeric_limits<std::int32_t>::min(), {}, 0, 0}));

TEST(RandomIndexDraws, PowersOfTwoNeverRejectAndGiveTheTopBits) {
    const std::uint32_t samples[] = {0u, 1u, 2u, 0x7FFFFFFFu, kTwo31, kMaxDraw,
                                     0x12345678u, 0xDEADBEEFu, 0x00010000u};
    for (int k = 0; k <= 30; ++k) {
        const std::int32_t n = std::int32_t{1} << k;
        for (std::uint32_t x : samples) {
            ScriptedDraws source{{x, kSentinel}};
            const std::int32_t expected = k == 0 ? 0 : static_cast<std::int32_t>(x >> (32 - k));
            EXPECT_EQ(RandomIndexWith(n, source), expected) << "n " << n << " draw " << x;
            EXPECT_EQ(source.used, 1u) << "n " << n << " draw " << x;
        }
    }
}

// Feeds every possible first draw of a word; a second draw marks the first as rejected
// and returns the largest word, which every count accepts.
template <class Word, class Wide>
void ExpectEveryIndexReachedEqually(Word n) {
    constexpr std::uint64_t words = std::uint64_t{1} << std::numeric_limits<Word>::digits;
    std::vector<std::uint64_t> hits(n, 0);
    std::uint64_t rejected = 0;
    for (std::uint64_t first = 0; first < words; ++first) {
        int drawsTaken = 0;
        const Word index = LemireIndex<Word, Wide>(n, [&]() -> Word {
            return drawsTaken++ == 0 ? static_cast<Word>(first)
                                     : std::numeric_limits<Word>::max();
        });
        ASSERT_LT(index, n);
        ASSERT_LE(drawsTaken, 2) << "n " << +n << " first draw " << first;
        if (drawsTaken == 1) {
            ++hits[index];
        } else {
            ++rejected;
        }
    }
    EXPECT_THAT(hits, Each(Eq(words / n))) << "n " << +n;
    EXPECT_EQ(rejected, words % n) << "n " << +n;
}

TEST(RandomIndexUnbiased, EveryIndexOfAByteWordIsReachedByEquallyManyAcceptedDraws) {
    for (unsigned n = 1; n <= 255; ++n) {
        ExpectEveryIndexReachedEqually<std::uint8_t, std::uint16_t>(static_cast<std::uint8_t>(n));
    }
}

TEST(RandomIndexUnbiased, EveryIndexOfA16BitWordIsReachedByEquallyManyAcceptedDraws) {
    for (unsigned n : {3u, 10u, 1000u, 32768u, 40000u, 65535u}) {
        ExpectEveryIndexReachedEqually<std::uint16_t, std::uint32_t>(
            static_cast<std::uint16_t>(n));
    }
}

std::uint32_t g_fixedSeedCalls = 0;
constexpr std::uint32_t kFixedSeed = 20240601u;
std::uint32_t FixedSeed() {
    ++g_fixedSeedCalls;
    return kFixedSeed;
}

// The indices below were worked out outside this program, in Python: MT19937 written from its
// published recurrence with the standard's seeding (checked by its 10000th output from the
// default seed 5489 being 4123659995), and Lemire's method from its paper, both with the seed
// 20240601.

TEST(OnceSeededIndexSource, NonPositiveCountsNeitherSeedNorAdvanceTheGenerator) {
    g_fixedSeedCalls = 0;
    OnceSeededIndexSource source(&FixedSeed);

    EXPECT_EQ(source.Next(0), 0);
    EXPECT_EQ(source.Next(-1), 0);
    EXPECT_EQ(source.Next(std::numeric_limits<std::int32_t>::min()), 0);
    EXPECT_EQ(g_fixedSeedCalls, 0u);

    // The same indices as from a generator that never saw the non-positive counts.
    struct Call {
        std::int32_t n;
        std::int32_t expected;
    };
    const Call calls[] = {{5, 2}, {0, 0}, {1, 0}, {-4, 0}, {3, 1}, {10, 8}, {1000, 188}, {7, 4},
                          {0, 0}, {2, 1}, {std::numeric_limits<std::int32_t>::max(), 1337315411}, {3, 2}};
    for (const Call& call : calls) EXPECT_EQ(source.Next(call.n), call.expected) << "n " << call.n;
    EXPECT_EQ(g_fixedSeedCalls, 1u);
}

TEST(OnceSeededIndexSource, SeedsOnceAndContinuesOneSequence) {
    g_fixedSeedCalls = 0;
    OnceSeededIndexSource source(&FixedSeed);

    std::vector<std::int32_t> indices;
    for (int i = 0; i < 1000; ++i) indices.push_back(source.Next(6));
    EXPECT_EQ(g_fixedSeedCalls, 1u);

    const std::vector<std::int32_t> first(indices.begin(), indices.begin() + 24);
    EXPECT_EQ(first, (std::vector<std::int32_t>{2, 0, 2, 5, 1, 3, 3, 3, 4, 4, 0, 3,
                                                1, 2, 3, 3, 2, 1, 4, 1, 4, 3, 4, 0}));
    const std::vector<std::int32_t> last(indices.end() - 8, indices.end());
    EXPECT_EQ(last, (std::vector<std::int32_t>{5, 0, 0, 3, 0, 0, 5, 4}));
    std::vector<int> hits(6, 0);
    for (std::int32_t index : indices) {
        ASSERT_TRUE(index >= 0 && index < 6) << index;
        ++hits[index];
    }
    EXPECT_EQ(hits, (std::vector<int>{155, 154, 174, 170, 177, 170}));
}

TEST(RandomIndex, StaysWithinRangeAndGivesZeroForNonPositiveCounts) {
    EXPECT_EQ(RandomIndex(0), 0);
    EXPECT_EQ(RandomIndex(-1), 0);
    EXPECT_EQ(RandomIndex(std::numeric_limits<std::int32_t>::min()), 0);
    for (std::int32_t n : {1, 2, 3, 10, 1000, std::numeric_limits<std::int32_t>::max()}) {
        for (int i = 0; i < 2000; ++i) {
            const std::int32_t index = RandomIndex(n);
            ASSERT_GE(index, 0) << "n " << n;
            ASSERT_LT(index, n) << "n " << n;
        }
    }
}

TEST(RandomIndex, ReachesEveryIndexOfASmallCount) {
    // 3000 choices of 3: each count is 1000 on average with a deviation of about 26, so
    // 800 is a bound that only a broken generator misses.
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) ++counts[RandomIndex(3)];
    for (int k = 0; k < 3; ++k) EXPECT_GT(counts[k], 800) << "index " << k;
}

TEST(MixFallbackSeed, DiffersForEveryClockAndProcessInAGrid) {
    std::set<std::uint32_t> seeds;
    for (std::uint64_t clock = 0; clock < 64; ++clock) {
        for (std::uint32_t pid = 0; pid < 64; ++pid) seeds.insert(MixFallbackSeed(clock, pid));
    }
    EXPECT_EQ(seeds.size(), 64u * 64u);
}

TEST(MixFallbackSeed, EverySingleBitOfClockOrProcessChangesTheSeed) {
    const std::uint64_t clock = 0x0123456789ABCDEFull;
    const std::uint32_t pid = 4321;
    const std::uint32_t base = MixFallbackSeed(clock, pid);
    for (int bit = 0; bit < 64; ++bit) {
        EXPECT_NE(MixFallbackSeed(clock ^ (std::uint64_t{1} << bit), pid), base) << "clock bit " << bit;
    }
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_NE(MixFallbackSeed(clock, pid ^ (std::uint32_t{1} << bit)), base) << "pid bit " << bit;
    }
    EXPECT_NE(MixFallbackSeed(0, 0), 0u);
}

// SplitMix64's published steps, written again here so the fallback seed of a process whose id
// is only known at run time has an expected value that does not come from the code under test.
// Its first output from 0 is the published 0xE220A8397B1DCDAF.
std::uint64_t ReferenceSplitMix64(std::uint64_t state) {
    std::uint64_t z = state + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The clock's ticks mixed with the mixed process id, folded to 32 bits.
std::uint32_t ReferenceFallbackSeed(std::uint64_t clockTicks, std::uint32_t processId) {
    const std::uint64_t mixed = ReferenceSplitMix64(clockTicks ^ ReferenceSplitMix64(processId));
    return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

TEST(MixFallbackSeed, GivesTheSeedsWorkedOutIndependently) {
    // Worked out in Python from SplitMix64's published steps, as ReferenceFallbackSeed does.
    struct Case {
        std::uint64_t clockTicks;
        std::uint32_t processId;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {0, 0, 0xEA1FA340u},
        {1, 0, 0xC02648A6u},
        {0, 1, 0x2A78CA16u},
        {987654321012345ull, 4321, 0x4E253E44u},
        {0x0123456789ABCDEFull, 4321, 0xC01F4718u},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0x41771607u},
        {1734300000000000000ull, 12, 0xA51D54BBu},
    };
    EXPECT_EQ(ReferenceSplitMix64(0), 0xE220A8397B1DCDAFull);
    for (const Case& c : cases) {
        EXPECT_EQ(MixFallbackSeed(c.clockTicks, c.processId), c.seed)
            << "clock " << c.clockTicks << " process " << c.processId;
        EXPECT_EQ(ReferenceFallbackSeed(c.clockTicks, c.processId), c.seed)
            << "clock " << c.clockTicks << " process " << c.processId;
    }
}

int g_clockReads = 0;
constexpr std::uint64_t kClockTicks = 987654321012345ull;
std::uint64_t FixedClock() {
    ++g_clockReads;
    return kClockTicks;
}
std::uint32_t DeviceGivingZero() { return 0; }
std::uint32_t DeviceGivingMax() { return kMaxDraw; }
std::uint32_t DeviceGiving7() { return 7; }
std::uint32_t FailingDevice() { throw std::runtime_error("no entropy source"); }

TEST(MakeRandomSeed, TakesTheDeviceValueAsItIsWhateverItsValue) {
    g_clockReads = 0;
    EXPECT_EQ(MakeRandomSeedWith(&DeviceGivingZero, &FixedClock), 0u);
    EXPECT_EQ(MakeRandomSeedWith(&DeviceGivingMax, &FixedClock), kMaxDraw);
    EXPECT_EQ(MakeRandomSeedWith(&DeviceGiving7, &FixedClock), 7u);
    EXPECT_EQ(g_clockReads, 0);
}

TEST(MakeRandomSeed, FallsBackToTheClockAndProcessIdWhenTheDeviceFails) {
    g_clockReads = 0;
    const std::uint32_t processId = static_cast<std::uint32_t>(getpid());
    EXPECT_EQ(CurrentProcessIdForSeed(), processId);
    EXPECT_EQ(MakeRandomSeedWith(&FailingDevice, &FixedClock), ReferenceFallbackSeed(kClockTicks, processId));
    EXPECT_EQ(g_clockReads, 1);
}

}  // namespace
