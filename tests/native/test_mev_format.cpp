#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryStreams.h"
#include "model/MevFormat.h"
#include "model/MouseEvent.h"

// The whole test binary allocates through these, so a test can see the largest single
// request a load made. A reserve() taken from a count in the file shows up here even
// when the system would have granted it lazily.
namespace {
// Holds a running maximum until a test sets it back to 0. It is atomic because any thread of the
// test binary may allocate, and it needs no run-time initialisation, so allocations made before
// main can use it.
std::atomic<std::size_t> g_largestAllocation{0};

void* CountedAllocate(std::size_t size) {
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    // Raises the maximum without a lock. A failed exchange loads the current value into seen, so
    // the loop ends once another thread has stored something at least as large. Relaxed order is
    // enough, since no other data depends on this number.
    while (size > seen &&
           !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which the throwing operator new would take for a lack of memory,
    // so a request for zero bytes asks for one.
    return std::malloc(size == 0 ? 1 : size);
}

// Called through a pointer the optimiser cannot see through, so it does not mistake the
// malloc-backed operator new for the library's and warn about a mismatched free.
void (*volatile g_release)(void*) = std::free;
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAllocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Goes through the single-object form, so array requests are counted and throw in the same way.
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms hand a null result to the caller; being noexcept, they must not reach the
// throw above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
// Every replaced new form gets its memory from malloc, so all the delete forms end in the same
// release. Deleting null stays harmless, because free ignores it.
void operator delete(void* p) noexcept { g_release(p); }
void operator delete[](void* p) noexcept { g_release(p); }
void operator delete(void* p, std::size_t) noexcept { g_release(p); }
void operator delete[](void* p, std::size_t) noexcept { g_release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { g_release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { g_release(p); }

// Global and static so that GoogleTest finds it by argument-dependent lookup.
static std::ostream& operator<<(std::ostream& out, MevLoadResult result) {
    switch (result) {
        case MevLoadResult::Ok: return out << "Ok";
        case MevLoadResult::Truncated: return out << "Truncated";
        case MevLoadResult::ReadError: return out << "ReadError";
    }
    // Reached only by a value that is none of the named results.
    return out << "?";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Bytes Saved(const ScriptList& scripts) {
    MemorySink sink;
    // The function returns a value, so it cannot use ASSERT, which returns without one. A failed
    // save is recorded and the bytes written so far still go back to the caller.
    EXPECT_TRUE(WriteMev(scripts, sink));
    return sink.bytes;
}

MevLoadResult Load(ScriptList& scripts, const Bytes& bytes, std::size_t chunk = 4096) {
    // Each call builds its own source, so repeated loads of the same bytes start at the first one.
    // A small chunk makes the reader put words together from several reads.
    MemorySource source(bytes, chunk);
    return ReadMev(scripts, source);
}

// A list that is already there before a load, so a test can tell "unchanged" from
// "cleared".
const ScriptList kEarlierList = {
    {{1, 2, 3, MouseAction::LeftDown}},
    {{4, 5, 6, MouseAction::Move}, {7, 8, 9, MouseAction::LeftUp}},
};

// Each event row is time, x, y, action: 0x0F is time 15, 0x64 is x 100, 0xC8 is y 200. Two count
// words and two events make 4 + 4 + 2 * 16 = 40 bytes.
const Bytes kMoveAndLeftPressBytes = {
    0x01, 0x00, 0x00, 0x00,  // one script
    0x02, 0x00, 0x00, 0x00,  // two events
    0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0F, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
};

const ScriptList kMoveAndLeftPressList = {
    {{0, 100, 200, MouseAction::Move}, {15, 100, 200, MouseAction::LeftDown}},
};

TEST(MevOneScriptOfTwoEvents, AMoveAndALeftPressSaveAsFortyBytesOfWordsInOrder) {
    EXPECT_EQ(Saved(kMoveAndLeftPressList), kMoveAndLeftPressBytes);
}

class MevOneScriptOfTwoEventsChunks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MevOneScriptOfTwoEventsChunks, FortyBytesLoadAsOneScriptOfAMoveAndALeftPress) {
    ScriptList scripts = kEarlierList;
    EXPECT_EQ(Load(scripts, kMoveAndLeftPressBytes, GetParam()), MevLoadResult::Ok);
    EXPECT_EQ(scripts, kMoveAndLeftPressList);
}

// Reads of 1, 3, 5 and 7 bytes end inside 4-byte words, while 40 can deliver everything at once.
INSTANTIATE_TEST_SUITE_P(ShortReads, MevOneScriptOfTwoEventsChunks, ::testing::Values(1, 3, 5, 7, 40));

// Every field of an event is a signed word, each at its own place in the record.
struct NegativeFieldCase {
    const char* name;
    MouseEvent event;
    std::size_t offset;  // of the field in the file: after the two counts
};

void PrintTo(const NegativeFieldCase& c, std::ostream* os) { *os << c.name; }

class MevNegativeField : public ::testing::TestWithParam<NegativeFieldCase> {};

TEST_P(MevNegativeField, IsStoredAsTwosComplementAndTheOtherFieldsStayZero) {
    const NegativeFieldCase& c = GetParam();
    const Bytes bytes = Saved({{c.event}});
    ASSERT_EQ(bytes.size(), 24u);
    Bytes expected(24, 0x00);
    expected[0] = 0x01;
    expected[4] = 0x01;
    for (std::size_t i = 0; i < 4; ++i) expected[c.offset + i] = i == 0 ? 0xFB : 0xFF;
    EXPECT_EQ(bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MevNegativeField,
    ::testing::Values(NegativeFieldCase{"time", {-5, 0, 0, 0}, 8}, NegativeFieldCase{"x", {0, -5, 0, 0}, 12},
                      NegativeFieldCase{"y", {0, 0, -5, 0}, 16}, NegativeFieldCase{"action", {0, 0, 0, -5}, 20}),
    [](const ::testing::TestParamInfo<NegativeFieldCase>& info) { return std::string(info.param.name); });

TEST(MevEmptyList, SavesAsFourZeroBytes) {
    EXPECT_THAT(Saved({}), ElementsAre(0x00, 0x00, 0x00, 0x00));
}

TEST(MevEmptyList, LoadingFourZeroBytesEmptiesTheList) {
    // A count of zero is a complete file, so the earlier list must go, unlike after a file too
    // short to hold the count.
    ScriptList scripts = kEarlierList;
    EXPECT_EQ(Load(scripts, {0x00, 0x00, 0x00, 0x00}), MevLoadResult::Ok);
    EXPECT_THAT(scripts, IsEmpty());
}

// Scripts of several shapes: negative and extreme coordinates, decreasing times,
// actions outside the five defined ones, an empty script between others.
ScriptList UnusualList() {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    ScriptList scripts = {
        {{0, -1920, -5, MouseAction::Move},
         {3, -1, -1080, MouseAction::RightDown},
         {2, kMin, kMax, MouseAction::RightUp}},
        {},
        {{kMax, 0, 0, 1}, {kMin, 7, 7, -1}, {-10, 3, 4, 0x7FFFFFFF}, {5, 6, 7, 32}},
    };
    MouseScript longScript;
    for (std::int32_t i = 0; i < 700; ++i) {  // crosses the 4096-byte block boundary
        longScript.push_back({i * 3, -i, i - 350, i % 2 == 0 ? 0 : MouseAction::LeftUp});
    }
    scripts.push_back(longScript);
    scripts.push_back({{9, 9, 9, MouseAction::LeftDown}});
    return scripts;
}

class MevRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MevRoundTrip, LoadedListEqualsTheSavedOneAndSavesToIdenticalBytes) {
    const ScriptList original = UnusualList();
    const Bytes first = Saved(original);
    // The file has 4 bytes of script count, five event counts and 708 events: 4 + 20 + 11328 =
    // 11352. Cases further down rely on this size.
    ASSERT_EQ(first.size(), 4u + 5 * 4u + (3 + 0 + 4 + 700 + 1) * 16u);

    ScriptList loaded = kEarlierList;
    ASSERT_EQ(Load(loaded, first, GetParam()), MevLoadResult::Ok);
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(Saved(loaded), first);
}

// 13 shares no factor with 4 or 16, so its read edges move through the words and records.
INSTANTIATE_TEST_SUITE_P(ShortReads, MevRoundTrip, ::testing::Values(1, 13, 4096));

class MevTooShortForTheCount : public ::testing::TestWithParam<Bytes> {};

TEST_P(MevTooShortForTheCount, LoadFailsAndLeavesTheListAsItWas) {
    ScriptList scripts = kEarlierList;
    EXPECT_EQ(Load(scripts, GetParam()), MevLoadResult::Truncated);
    EXPECT_EQ(scripts, kEarlierList);
}

// Three zero bytes must not pass for a count of zero: until all four bytes are there the count is
// unknown and the list must not be touched.
INSTANTIATE_TEST_SUITE_P(Lengths, MevTooShortForTheCount,
                         ::testing::Values(Bytes{}, Bytes{0x01}, Bytes{0x01, 0x00},
                                           Bytes{0x00, 0x00, 0x00}));

// kA and kB are these same records as decoded events; the word 0xFFFFFFFF in kEventB is x = -1 in
// kB. A change to one form needs the same change in the other.
const Bytes kEventA = LittleEndianWords({10, 20, 30, 2});
const Bytes kEventB = LittleEndianWords({40, 0xFFFFFFFFu, 60, 4});
const MouseEvent kA{10, 20, 30, 2};
const MouseEvent kB{40, -1, 60, 4};

// Needs at least one byte, since it steps back from the end.
Bytes WithoutLastByte(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.end() - 1); }

struct LoadCase {
    const char* name;
    Bytes bytes;
    MevLoadResult result;
    ScriptList expected;

    // Found by argument-dependent lookup; without it GoogleTest would describe a failing case by
    // dumping its contents.
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class MevLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(MevLoad, ListHoldsTheScriptsCompleteBeforeTheEnd) {
    const LoadCase& c = GetParam();
    // Every case runs with single-byte reads and with large ones, each time on a fresh copy of the
    // earlier list, because the outcome must not depend on how the bytes arrive.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
        ScriptList scripts = kEarlierList;
        EXPECT_EQ(Load(scripts, c.bytes, chunk), c.result) << "chunk " << chunk;
        EXPECT_EQ(scripts, c.expected) << "chunk " << chunk;
    }
}

// Once the count has been read, the earlier list is gone, even if no script follows. A script
// counts only when all its events arrived: in LastEventMissingItsLastByte the third script is
// dropped although its first event was whole, while the empty second script stays. Bytes after the
// last counted script are not an error.
INSTANTIATE_TEST_SUITE_P(
    Files, MevLoad,
    ::testing::Values(
        LoadCase{"HugeCountAndNothingElse", LittleEndianWords({0xFFFFFFFFu}),
                 MevLoadResult::Truncated, {}},
        LoadCase{"CountOneAndNoEventCount", LittleEndianWords({1}), MevLoadResult::Truncated, {}},
        LoadCase{"CountThreeButTwoScripts",
                 Concat({LittleEndianWords({3, 1}), kEventA, LittleEndianWords({2}), kEventB,
                         kEventA}),
                 MevLoadResult::Truncated, {{kA}, {kB, kA}}},
        LoadCase{"LastEventMissingItsLastByte",
                 WithoutLastByte(Concat({LittleEndianWords({3, 1}), kEventA, LittleEndianWords({0}),
                                         LittleEndianWords({2}), kEventB, kEventA})),
                 MevLoadResult::Truncated, {{kA}, {}}},
        LoadCase{"EndInsideTheFirstEvent",
                 Concat({LittleEndianWords({1, 1}), Bytes(kEventA.begin(), kEventA.begin() + 9)}),
                 MevLoadResult::Truncated, {}},
        LoadCase{"TrailingBytesIgnored",
                 Concat({LittleEndianWords({1, 1}), kEventA, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}}),
                 MevLoadResult::Ok, {{kA}}},
        LoadCase{"EventCountZeroGivesAnEmptyScript",
                 Concat({LittleEndianWords({3, 0, 1}), kEventB, LittleEndianWords({0})}),
                 MevLoadResult::Ok, {{}, {kB}, {}}},
        LoadCase{"CountZeroWithDataBehindIt", Concat({LittleEndianWords({0, 1}), kEventA}),
                 MevLoadResult::Ok, {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

struct HugeCountCase {
    const char* name;
    Bytes bytes;
    std::size_t scriptsKept;

    friend void PrintTo(const HugeCountCase& c, std::ostream* out) { *out << c.name; }
};

class MevHugeCount : public ::testing::TestWithParam<HugeCountCase> {};

TEST_P(MevHugeCount, FailsWithoutAllocatingForTheClaimedCount) {
    ScriptList scripts;
    // Reset directly before the load and read directly after it, so allocations made by the test
    // framework or the checks below do not count.
    g_largestAllocation = 0;
    const MevLoadResult result = Load(scripts, GetParam().bytes);
    const std::size_t largest = g_largestAllocation;
    EXPECT_EQ(result, MevLoadResult::Truncated);
    EXPECT_EQ(scripts.size(), GetParam().scriptsKept);
    // The size alone would not show memory reserved for scripts that never came; the capacity
    // does.
    EXPECT_LE(scripts.capacity(), 64u);
    for (const MouseScript& script : scripts) {
        EXPECT_LE(script.capacity(), 64u);
    }
    // Trusting an event count of 0xFFFFFFFF would mean asking for almost 64 GiB at 16 bytes an
    // event, far above this limit.
    EXPECT_LT(largest, std::size_t{64 * 1024}) << "a count from the file was reserved";
}

// In ScriptCount an empty script and a script of one event are complete before the data ends two
// bytes into the third event count, so 2 remain. In the other rows the first script never
// completes, so nothing is kept.
INSTANTIATE_TEST_SUITE_P(
    Counts, MevHugeCount,
    ::testing::Values(
        HugeCountCase{"ScriptCount",
                      Concat({LittleEndianWords({0xFFFFFFFFu, 0, 1}), kEventA, {0x01, 0x02}}), 2},
        HugeCountCase{"EventCount",
                      Concat({LittleEndianWords({1, 0xFFFFFFFFu}), kEventA, kEventB, kEventA}), 0},
        HugeCountCase{"BothCounts",
                      Concat({LittleEndianWords({0xFFFFFFFFu, 0xFFFFFFFFu}), kEventB}), 0}),
    [](const ::testing::TestParamInfo<HugeCountCase>& info) { return info.param.name; });

struct ReadErrorCase {
    const char* name;
    // The number of bytes the source delivers before it reports an error.
    std::size_t failAt;
    std::size_t chunk;
    MevLoadResult result;
    std::size_t scriptsKept;  // of UnusualList()

    friend void PrintTo(const ReadErrorCase& c, std::ostream* out) { *out << c.name; }
};

class MevReadError : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(MevReadError, StopsWithTheCompleteScriptsKept) {
    const ReadErrorCase& c = GetParam();
    const ScriptList full = UnusualList();
    MemorySource source(Saved(full), c.chunk, c.failAt);
    ScriptList scripts = kEarlierList;
    EXPECT_EQ(ReadMev(scripts, source), c.result);
    // The first four bytes are the script count. An error before they are complete leaves the
    // earlier list; from there on the list holds the leading complete scripts.
    if (c.failAt < 4) {
        EXPECT_EQ(scripts, kEarlierList);
    } else {
        EXPECT_EQ(scripts, ScriptList(full.begin(), full.begin() + c.scriptsKept));
    }
}

// UnusualList() saved: count at 0, scripts start at 4, 56, 60, 128 and 11332.
INSTANTIATE_TEST_SUITE_P(
    Positions, MevReadError,
    ::testing::Values(
        ReadErrorCase{"BeforeTheCount", 0, 4096, MevLoadResult::ReadError, 0},
        ReadErrorCase{"InsideTheCount", 2, 1, MevLoadResult::ReadError, 0},
        ReadErrorCase{"AfterThreeScripts", 128, 4096, MevLoadResult::ReadError, 3},
        ReadErrorCase{"InsideTheLongScriptAtABlockEdge", 4096, 4096, MevLoadResult::ReadError, 3},
        ReadErrorCase{"OneByteShortOfTheEndWithShortReads", 11351, 7, MevLoadResult::ReadError,
                      4},
        ReadErrorCase{"AfterTheLastByte", 11352, 4096, MevLoadResult::Ok, 5}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return info.param.name; });

// Three scripts of 85 events fill exactly one 4096-byte block.
ScriptList OneBlockList(std::size_t extraEvents) {
    // The script count takes 4 bytes and each script 4 + 85 * 16 = 1364, so the total is 4 + 3 *
    // 1364 = 4096.
    ScriptList scripts(3, MouseScript(85, MouseEvent{1, 2, 3, 0}));
    // Extra events go into the last script, so each adds exactly 16 bytes and no new count word.
    // 257 of them are 4112 bytes, one more block and one event.
    scripts.back().insert(scripts.back().end(), extraEvents, MouseEvent{4, 5, 6, 8});
    return scripts;
}

struct BlockCase {
    const char* name;
    std::size_t extraEvents;
    std::vector<std::size_t> writes;

    friend void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }
};

class MevWriteBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(MevWriteBlocks, SinkSeesWholeBlocksThenTheRemainder) {
    MemorySink sink;
    ASSERT_TRUE(WriteMev(OneBlockList(GetParam().extraEvents), sink));
    // Compares the size of each write, so an empty write after an exactly full block would fail
    // the test as well.
    EXPECT_EQ(sink.writeSizes, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MevWriteBlocks,
    ::testing::Values(BlockCase{"ExactlyOneBlock", 0, {4096}},
                      BlockCase{"OneBlockAndAnEvent", 1, {4096, 16}},
                      BlockCase{"TwoBlocksAndAnEvent", 257, {4096, 4096, 16}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

struct WriteFailureCase {
    const char* name;
    std::size_t sinkLimit;
    bool succeeds;

    friend void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }
};

class MevWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(MevWriteFailure, SaveSucceedsOnlyWhenEveryByteReachedTheSink) {
    const ScriptList scripts = UnusualList();  // 11352 bytes
    MemorySink sink(GetParam().sinkLimit);
    EXPECT_EQ(WriteMev(scripts, sink), GetParam().succeeds);
}

// The 11352 bytes are two blocks of 4096 and a rest of 3160. The limits fail the save in the first
// block, right after it and on the very last byte, so a failure in the final write must be
// reported just like an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Limits, MevWriteFailure,
    ::testing::Values(WriteFailureCase{"NothingAccepted", 0, false},
                      WriteFailureCase{"FirstBlockCutShort", 1000, false},
                      WriteFailureCase{"FailsAfterOneBlockWentOut", 4096, false},
                      WriteFailureCase{"LastByteMissing", 11351, false},
                      WriteFailureCase{"EveryByteAccepted", 11352, true}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// Event i of script s, with every byte of every field different, signs mixed and an
// action outside the five defined ones now and then, so a byte order or a record
// boundary gone wrong shows in the values.
MouseEvent PatternEvent(std::size_t s, std::size_t i) {
    const auto n = static_cast<std::int32_t>(i);
    const std::int32_t actions[] = {MouseAction::Move, MouseAction::LeftDown, MouseAction::LeftUp,
                                    0x11223344, -0x01020305};
    // The script number enters the time, so events with the same index in different scripts
    // differ. Script 1, event 0 has time 0x01020304 + 0x00100000 = 0x01120304, which the byte
    // check further down expects as 04 03 12 01.
    return MouseEvent{0x01020304 + n * 0x00010001 + static_cast<std::int32_t>(s) * 0x00100000,
                      -(n * 131 + 7), 0x7F00FF00 - n * 977, actions[i % 5]};
}

// The list the bytes below hold: scripts of 3, 600 and 2 events.
ScriptList BufferedList() {
    ScriptList scripts;
    for (std::size_t s = 0; s < 3; ++s) {
        const std::size_t length[] = {3, 600, 2};
        MouseScript script;
        for (std::size_t i = 0; i < length[s]; ++i) {
            script.push_back(PatternEvent(s, i));
        }
        scripts.push_back(script);
    }
    return scripts;
}

// The same list encoded here word by word, apart from the writer under test. Layout:
// count at 0; 3 events from 8; the 600 events' count at 56, events 60..9660; the last
// count at 9660, events 9664..9696.
Bytes BufferedListBytes() {
    Bytes bytes = LittleEndianWords({3});
    for (const MouseScript& script : BufferedList()) {
        bytes = Concat({bytes, LittleEndianWords({static_cast<std::uint32_t>(script.size())})});
        for (const MouseEvent& e : script) {
            // The casts turn negative fields into their two's complement words, the form the file
            // stores.
            bytes = Concat({bytes, LittleEndianWords({static_cast<std::uint32_t>(e.time),
                                                      static_cast<std::uint32_t>(e.x),
                                                      static_cast<std::uint32_t>(e.y),
                                                      static_cast<std::uint32_t>(e.action)})});
        }
    }
    return bytes;
}

// One script count, three event counts and 605 events: 4 + 12 + 9680 bytes.
constexpr std::size_t kBufferedListSize = 9696;

TEST(MevBufferedList, BytesAreWhatTheWriterWritesForTheList) {
    const Bytes bytes = BufferedListBytes();
    ASSERT_EQ(bytes.size(), kBufferedListSize);
    // The first field of the 600 events' first event, written out.
    EXPECT_THAT(Bytes(bytes.begin() + 56, bytes.begin() + 64),
                ElementsAre(0x58, 0x02, 0x00, 0x00, 0x04, 0x03, 0x12, 0x01));
    EXPECT_EQ(Saved(BufferedList()), bytes);
}

// Reads of 4096 - k bytes put each block edge at another byte of an event: the first
// edge falls (4036 - k) mod 16 bytes into one of the 600 events, so k = 0..15 reaches
// every offset, and later edges others again.
class MevEventsAcrossTheBlockEdge : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MevEventsAcrossTheBlockEdge, LoadGivesTheListAtEveryOffsetOfTheEdge) {
    // With k = 0 the first edge falls 4 bytes into an event, with k = 4 exactly between two events
    // and with k = 5 on the last byte of one.
    const std::size_t chunk = 4096 - GetParam();
    ScriptList scripts = kEarlierList;
    ASSERT_EQ(Load(scripts, BufferedListBytes(), chunk), MevLoadResult::Ok);
    const ScriptList expected = BufferedList();
    ASSERT_EQ(scripts.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        // The sizes must match before the inner loop indexes both scripts. Comparing event by
        // event names the first wrong one instead of printing hundreds.
        ASSERT_EQ(scripts[s].size(), expected[s].size()) << "script " << s;
        for (std::size_t i = 0; i < expected[s].size(); ++i) {
            ASSERT_EQ(scripts[s][i], expected[s][i]) << "script " << s << " event " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeOffsets, MevEventsAcrossTheBlockEdge, ::testing::Range<std::size_t>(0, 16),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Sixteen consecutive values of k give sixteen different remainders,
                             // so the test names stay unique.
                             return "EdgeAtByte" + std::to_string((4036 - info.param) % 16);
                         });

struct CutCase {
    const char* name;
    std::size_t at;      // bytes delivered before the end or the error
    std::size_t kept;    // complete scripts of BufferedList()

    friend void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }
};

class MevCutInsideBufferedEvents : public ::testing::TestWithParam<CutCase> {};

TEST_P(MevCutInsideBufferedEvents, LoadKeepsExactlyTheCompleteScripts) {
    const CutCase& c = GetParam();
    const Bytes bytes = BufferedListBytes();
    const ScriptList full = BufferedList();
    const ScriptList kept(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.kept));
    // At the full length the reader has all it needs and must not report the end or the error that
    // lies behind the last byte.
    const bool whole = c.at == bytes.size();
    // 4096 gives whole blocks, 100 needs many reads for each block, and 4093 makes the first read
    // end inside a word.
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{100}, std::size_t{4093}}) {
        ScriptList truncated = kEarlierList;
        EXPECT_EQ(Load(truncated, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at)),
                       chunk),
                  whole ? MevLoadResult::Ok : MevLoadResult::Truncated)
            << "chunk " << chunk;
        EXPECT_EQ(truncated, kept) << "ended early, chunk " << chunk;

        // The same position is tried again with a source that fails there instead of ending. The
        // result code differs, but the scripts kept must be the same.
        MemorySource failing(bytes, chunk, c.at);
        ScriptList failed = kEarlierList;
        EXPECT_EQ(ReadMev(failed, failing), whole ? MevLoadResult::Ok : MevLoadResult::ReadError)
            << "chunk " << chunk;
        EXPECT_EQ(failed, kept) << "read error, chunk " << chunk;
    }
}

// The scripts end at 56, 9660 and 9696. A cut at 220 leaves ten whole events of the long script,
// yet that script is dropped, because its count promises 600. At 9660 the long script is complete
// but the last event count is missing, so two scripts stay and the load still fails.
INSTANTIATE_TEST_SUITE_P(
    Positions, MevCutInsideBufferedEvents,
    ::testing::Values(CutCase{"FirstScriptOneByteShort", 55, 0},
                      CutCase{"InsideAnEventOfTheFirstBlock", 227, 1},
                      CutCase{"AtAnEventBoundaryOfTheFirstBlock", 220, 1},
                      CutCase{"OneByteShortOfTheBlockEdge", 4095, 1},
                      CutCase{"AtTheBlockEdge", 4096, 1},
                      CutCase{"OneBytePastTheBlockEdge", 4097, 1},
                      CutCase{"InsideTheSecondBlock", 6001, 1},
                      CutCase{"LongScriptOneByteShort", 9659, 1},
                      CutCase{"LongScriptComplete", 9660, 2},
                      CutCase{"LastScriptOneByteShort", 9695, 2},
                      CutCase{"Whole", kBufferedListSize, 3}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// The 600 events' records alone.
Bytes LongScriptEvents() {
    const Bytes bytes = BufferedListBytes();
    // Skips the script count, the first script's 52 bytes and the long script's own count: 4 + 52
    // + 4 = 60. The 9600 bytes that follow span more than two blocks, yet stay well below the
    // allocation limit of 65536.
    return Bytes(bytes.begin() + 60, bytes.begin() + 60 + 16 * 600);
}

// Whole blocks of events behind a huge event count: the script may grow only by the
// events really there.
INSTANTIATE_TEST_SUITE_P(
    BufferedEvents, MevHugeCount,
    ::testing::Values(HugeCountCase{"EventCountWithTwoBlocksOfEvents",
                                    Concat({LittleEndianWords({1, 0xFFFFFFFFu}),
                                            LongScriptEvents()}),
                                    0}),
    [](const ::testing::TestParamInfo<HugeCountCase>& info) { return info.param.name; });

}  // namespace
