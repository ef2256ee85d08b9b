#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeReplayEnvironment.h"
#include "player/ReplayEvents.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

TEST(ReplayEventsTiming, EqualTimesFollowAtOnceAndALaterTimeWaitsItsDifference) {
    FakeReplayEnvironment env;
    env.clock = 5000;
    const MouseScript script = {Ev(100, 1, 10), Ev(100, 2, 20), Ev(350, 3, 30)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(1, 10, 5000), PlaceAt(2, 20, 5000),
                                       PlaceAt(3, 30, 5250)));
    EXPECT_EQ(env.pauses, 250);
    EXPECT_EQ(lastTick, 5250u);
}

TEST(ReplayEventsTiming, FirstEventIsReplayedAtOnceWhateverItsTime) {
    FakeReplayEnvironment env;
    env.clock = 5000;
    const MouseScript script = {Ev(1'000'000, 7, 8)};
    std::uint32_t lastTick = 5000;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(7, 8, 5000)));
    EXPECT_EQ(env.pauses, 0);
}

TEST(ReplayEventsTiming, InjectionTimeCountsAsPartOfTheNextDelay) {
    FakeReplayEnvironment env;
    env.clock = 1000;
    env.onInject = [](FakeReplayEnvironment& e) { e.clock += 7; };
    const MouseScript script = {Ev(0, 1, 0, MouseAction::LeftDown),
                                Ev(100, 2, 0, MouseAction::LeftUp)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAre(1000u, 1100u));
    EXPECT_EQ(env.pauses, 93);
    // The release, not the clock after the injection that followed it.
    EXPECT_EQ(lastTick, 1100u);
}

TEST(ReplayEventsTiming, LatenessIsNotCaughtUpAndShiftsAllLaterEvents) {
    FakeReplayEnvironment env;
    env.clock = 1000;
    env.onPause = [](FakeReplayEnvironment& e) {
        if (e.pauses == 3) e.clock += 20;
    };
    const MouseScript script = {Ev(0, 1), Ev(10, 2), Ev(20, 3), Ev(30, 4)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAre(1000u, 1023u, 1033u, 1043u));
}

TEST(ReplayEventsTiming, LastTickIsTheClockValueThatEndedTheWait) {
    FakeReplayEnvironment env;
    env.clock = 500;
    env.msPerPause = 3;
    const MouseScript script = {Ev(0, 1), Ev(10, 2)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    // Reads 500, 503, 506, 509 fall short of 10 ms; 512 ends the wait.
    EXPECT_THAT(env.PlaceTimes(), ElementsAre(500u, 512u));
    EXPECT_EQ(env.pauses, 4);
    EXPECT_EQ(lastTick, 512u);
}

TEST(ReplayEventsTiming, EmptyScriptDoesNothingAndKeepsLastTick) {
    FakeReplayEnvironment env;
    env.clock = 900;
    const MouseScript script;
    std::uint32_t lastTick = 777;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, IsEmpty());
    EXPECT_EQ(env.clockReads, 0);
    EXPECT_EQ(lastTick, 777u);
}

struct WrapCase {
    std::uint32_t injectionMs;  // how far the first event's injection moves the clock
    std::int32_t delay;
    int expectedPauses;
    std::uint32_t expectedRelease;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << "injection " << c.injectionMs << " ms, delay " << c.delay;
}

class ReplayEventsClockWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ReplayEventsClockWrap, WaitCountsModuloTwoToThe32) {
    const WrapCase c = GetParam();
    FakeReplayEnvironment env;
    // The first event is released at 2^32 - 16. Its injection moves the clock on: by 32 ms
    // the second event's wait begins after the wrap, at 16; by 0 or 5 ms it begins before
    // the wrap and ends after it.
    env.clock = 0xFFFFFFF0u;
    env.onInject = [&c](FakeReplayEnvironment& e) { e.clock += c.injectionMs; };
    const MouseScript script = {Ev(1000, 1, 0, MouseAction::LeftDown),
                                Ev(1000 + c.delay, 2, 0, MouseAction::Move)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAre(0xFFFFFFF0u, c.expectedRelease));
    EXPECT_EQ(env.pauses, c.expectedPauses);
    EXPECT_EQ(lastTick, c.expectedRelease);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsClockWrap,
    ::testing::Values(
        // The wait begins after the wrap.
        WrapCase{32, 20, 0, 16u}, WrapCase{32, 32, 0, 16u}, WrapCase{32, 33, 1, 17u},
        WrapCase{32, 40, 8, 24u},
        // The wait begins before the wrap and ends after it.
        WrapCase{0, 16, 16, 0u}, WrapCase{0, 20, 20, 4u}, WrapCase{5, 40, 35, 24u},
        // ... or ends just before it.
        WrapCase{0, 15, 15, 0xFFFFFFFFu}));

// With a timer, each delay is one wait for what is left of it after the previous event's
// release, and only a wait that ends early or a stop brings the loop round again.
struct OneWaitCase {
    const char* name;
    std::uint32_t startClock;
    MouseScript script;
    std::uint32_t injectionMs;   // how far each injected button moves the clock
    std::uint32_t msLatePerWait;
    int earlyWait;               // this wait (from 1) ends `earlyByMs` short; 0: none does
    std::uint32_t earlyByMs;
    int stopInWait;              // a stop arrives during this wait (from 1); 0: none does
    std::vector<std::uint32_t> expectedPlaceTimes;
    std::vector<std::uint32_t> expectedWaits;
};

void PrintTo(const OneWaitCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsOneWait : public ::testing::TestWithParam<OneWaitCase> {};

TEST_P(ReplayEventsOneWait, WaitsForTheRestOfEachDelayInOneGo) {
    const OneWaitCase& c = GetParam();
    FakeReplayEnvironment env;
    env.waitsAsAsked = true;
    env.msLatePerWait = c.msLatePerWait;
    env.clock = c.startClock;
    env.onInject = [&c](FakeReplayEnvironment& e) { e.clock += c.injectionMs; };
    env.onPause = [&c](FakeReplayEnvironment& e) {
        if (e.pauses == c.earlyWait) e.clock -= c.earlyByMs;
        if (e.pauses == c.stopInWait) e.playing = false;
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAreArray(c.expectedPlaceTimes));
    EXPECT_THAT(env.waitsAsked, ElementsAreArray(c.expectedWaits));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsOneWait,
    ::testing::Values(
        // 100, 100, 350: the second waits what the press's injection left of 100 ms, the
        // third follows at once, the fourth waits 250 ms, each in one wait.
        OneWaitCase{"OneWaitPerDelay", 5000,
                    {Ev(0, 1, 0, MouseAction::LeftDown), Ev(100, 2), Ev(100, 3), Ev(350, 4)}, 7, 0, 0, 0, 0,
                    {5000u, 5100u, 5100u, 5350u}, {93u, 250u}},
        // A timer that wakes late: the next delay counts from the late release.
        OneWaitCase{"LateWakeIsNotCaughtUp", 0, {Ev(0, 1), Ev(10, 2), Ev(20, 3)}, 0, 3, 0, 0, 0,
                    {0u, 13u, 26u}, {10u, 10u}},
        // A wait that ends early is followed by one more for the rest.
        OneWaitCase{"EarlyWakeWaitsTheRest", 0, {Ev(0, 1), Ev(100, 2)}, 0, 0, 1, 60, 0, {0u, 100u},
                    {100u, 60u}},
        // The wait crosses the clock's wrap: 40 ms from 2^32 - 16 ends at 24.
        OneWaitCase{"AcrossTheWrap", 0xFFFFFFF0u, {Ev(0, 1), Ev(40, 2)}, 0, 0, 0, 0, 0,
                    {0xFFFFFFF0u, 24u}, {40u}},
        // A time going back asks for all but 2^32 ms; the stop ends that wait and the event
        // is not replayed.
        OneWaitCase{"TimeGoingBackWaitsUntilTheStop", 10, {Ev(100, 1), Ev(99, 2)}, 0, 0, 0, 0, 1, {10u},
                    {0xFFFFFFFFu}},
        // A stop in the middle of a long wait drops the pending event and everything after it.
        OneWaitCase{"StopDuringTheWait", 0, {Ev(0, 1), Ev(8000, 2), Ev(8000, 3)}, 0, 0, 1, 7990, 1, {0u},
                    {8000u}}),
    [](const ::testing::TestParamInfo<OneWaitCase>& info) { return std::string(info.param.name); });

TEST(ReplayEventsClockWrap, TimesAcrossTheSignedRangeGiveTheirTrueDifference) {
    FakeReplayEnvironment env;
    env.clock = 10;
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::int32_t small = std::numeric_limits<std::int32_t>::min();
    // INT32_MIN after INT32_MAX is one millisecond later in wrapping arithmetic.
    const MouseScript script = {Ev(big - 2, 1), Ev(big, 2), Ev(small, 3)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAre(10u, 12u, 13u));
}

TEST(ReplayEventsStop, DecreasingTimeWaitsUntilStopped) {
    FakeReplayEnvironment env;
    env.clock = 40;
    env.stopAfterPauses = 100'000;
    const MouseScript script = {Ev(100, 1), Ev(99, 2), Ev(200, 3)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, 100'000);
    EXPECT_EQ(lastTick, 40u);
}

TEST(ReplayEventsStop, StopDuringAWaitDropsThePendingEventWithoutAnotherPause) {
    FakeReplayEnvironment env;
    env.clock = 0;
    env.stopAfterPauses = 10;
    const MouseScript script = {Ev(0, 1), Ev(100, 2), Ev(100, 3)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, 10);
    EXPECT_EQ(lastTick, 0u);
}

TEST(ReplayEventsStop, StopInThePauseThatEndsTheWaitDropsThePendingEvent) {
    FakeReplayEnvironment env;
    env.clock = 0;
    env.stopAfterPauses = 10;
    const MouseScript script = {Ev(0, 1), Ev(10, 2)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, 10);
}

TEST(ReplayEventsStop, StopArrivingAsTheWaitBeginsEndsItWithoutPausing) {
    FakeReplayEnvironment env;
    env.clock = 0;
    const MouseScript script = {Ev(0, 1), Ev(100, 2)};
    // The stop lands between the test before the event and the test inside the wait.
    env.onNow = [](FakeReplayEnvironment& e) {
        if (e.clockReads == 2) e.playing = false;
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, 0);
}

TEST(ReplayEventsStop, StopWhilePlacingStillInjectsThatEventButNoFurtherOne) {
    FakeReplayEnvironment env;
    env.clock = 3;
    env.StopAfterPlacements(1);
    const MouseScript script = {Ev(0, 1, 11, MouseAction::RightDown), Ev(0, 2, 22)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(1, 11, 3), InjectAt(MouseAction::RightDown, 3)));
    EXPECT_EQ(lastTick, 3u);
}

TEST(ReplayEventsStop, StoppedBeforeThePassReplaysNothing) {
    FakeReplayEnvironment env;
    env.playing = false;
    const MouseScript script = {Ev(0, 1), Ev(0, 2)};
    std::uint32_t lastTick = 55;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, IsEmpty());
    EXPECT_EQ(env.pauses, 0);
    EXPECT_EQ(lastTick, 55u);
}

struct ActionCase {
    std::int32_t action;
    bool injects;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << "action " << c.action; }

class ReplayEventsAction : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ReplayEventsAction, PlacesTheCursorAndInjectsOnlyButtonFlags) {
    const ActionCase c = GetParam();
    FakeReplayEnvironment env;
    env.clock = 77;
    const MouseScript script = {Ev(0, -300, 40, c.action)};
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    if (c.injects) {
        EXPECT_THAT(env.calls, ElementsAre(PlaceAt(-300, 40, 77), InjectAt(c.action, 77)));
    } else {
        EXPECT_THAT(env.calls, ElementsAre(PlaceAt(-300, 40, 77)));
    }
    EXPECT_EQ(IsButtonAction(c.action), c.injects);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsAction,
    ::testing::Values(ActionCase{0, false}, ActionCase{1, false}, ActionCase{3, false},
                      ActionCase{6, false}, ActionCase{17, false}, ActionCase{32, false},
                      ActionCase{-1, false}, ActionCase{0x10114, false},
                      ActionCase{0x10002, false},
                      ActionCase{std::numeric_limits<std::int32_t>::min(), false},
                      ActionCase{std::numeric_limits<std::int32_t>::max(), false},
                      ActionCase{2, true}, ActionCase{4, true}, ActionCase{8, true},
                      ActionCase{16, true}));

TEST(ReplayEventsAction, OnlyTheFourButtonFlagsCountAsButtonActions) {
    for (std::int32_t action = -1000; action <= 1000; ++action) {
        const bool expected = action == 2 || action == 4 || action == 8 || action == 16;
        EXPECT_EQ(IsButtonAction(action), expected) << "action " << action;
    }
}

TEST(ReplayEventsLength, EventsAppendedDuringThePassAreReplayed) {
    FakeReplayEnvironment env;
    env.clock = 100;
    MouseScript script = {Ev(0, 1), Ev(5, 2)};
    env.onPlace = [&script](FakeReplayEnvironment& e) {
        // Enough appends to move the storage while the pass runs.
        if (e.PlacedXs().size() == 1) {
            for (std::int32_t x = 3; x <= 40; ++x) script.push_back(Ev(5 + x, x));
        }
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    const std::vector<std::int32_t> xs = env.PlacedXs();
    ASSERT_EQ(xs.size(), 40u);
    for (std::int32_t x = 1; x <= 40; ++x) EXPECT_EQ(xs[static_cast<std::size_t>(x - 1)], x);
    EXPECT_EQ(env.PlaceTimes().back(), 145u);
}

TEST(ReplayEventsLength, EventsRemovedDuringThePassAreNotReplayed) {
    FakeReplayEnvironment env;
    MouseScript script = {Ev(0, 1), Ev(0, 2), Ev(0, 3), Ev(0, 4)};
    env.onPlace = [&script](FakeReplayEnvironment& e) {
        if (e.PlacedXs().size() == 2) script.resize(2);
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1, 2));
}

TEST(ReplayEventsLength, ScriptEmptiedAfterItsFirstEventEndsThePass) {
    FakeReplayEnvironment env;
    MouseScript script = {Ev(0, 1), Ev(0, 2)};
    env.onPlace = [&script](FakeReplayEnvironment&) { script.clear(); };
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
}

}  // namespace
