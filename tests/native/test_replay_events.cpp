#include <cstdint>
#include <functional>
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

// Without a timer each wait is one step of `msPerPause`, as the fallback's 1 ms pauses are.
struct StepTimingCase {
    const char* name;
    std::uint32_t startClock;
    std::uint32_t startLastTick;
    MouseScript script;
    std::uint32_t msPerPause;
    std::uint32_t injectionMs;  // how far each injected button moves the clock
    int latePause;              // after this pause (from 1) the clock jumps `lateByMs`; 0: none
    std::uint32_t lateByMs;
    std::vector<ReplayCall> expectedCalls;
    int expectedPauses;
    std::uint32_t expectedLastTick;
};

void PrintTo(const StepTimingCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsTiming : public ::testing::TestWithParam<StepTimingCase> {};

TEST_P(ReplayEventsTiming, PlacesEachEventOnceItsDelayFromThePreviousReleaseHasPassed) {
    const StepTimingCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = c.startClock;
    env.msPerPause = c.msPerPause;
    env.onInject = [&c](FakeReplayEnvironment& e) { e.clock += c.injectionMs; };
    env.onPause = [&c](FakeReplayEnvironment& e) {
        if (e.pauses == c.latePause) e.clock += c.lateByMs;
    };
    std::uint32_t lastTick = c.startLastTick;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAreArray(c.expectedCalls));
    EXPECT_EQ(env.pauses, c.expectedPauses);
    EXPECT_EQ(lastTick, c.expectedLastTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsTiming,
    ::testing::Values(
        StepTimingCase{"EqualTimesFollowAtOnceAndALaterTimeWaitsItsDifference", 5000, 0,
                       {Ev(100, 1, 10), Ev(100, 2, 20), Ev(350, 3, 30)}, 1, 0, 0, 0,
                       {PlaceAt(1, 10, 5000), PlaceAt(2, 20, 5000), PlaceAt(3, 30, 5250)}, 250, 5250u},
        StepTimingCase{"FirstEventIsReplayedAtOnceWhateverItsTime", 5000, 5000, {Ev(1'000'000, 7, 8)}, 1, 0, 0,
                       0, {PlaceAt(7, 8, 5000)}, 0, 5000u},
        // The last tick is the release, not the clock after the injection that followed it.
        StepTimingCase{"InjectionTimeCountsAsPartOfTheNextDelay", 1000, 0,
                       {Ev(0, 1, 0, MouseAction::LeftDown), Ev(100, 2, 0, MouseAction::LeftUp)}, 1, 7, 0, 0,
                       {PlaceAt(1, 0, 1000), InjectAt(MouseAction::LeftDown, 1000), PlaceAt(2, 0, 1100),
                        InjectAt(MouseAction::LeftUp, 1100)},
                       93, 1100u},
        // The third pause wakes 20 ms late: the second event goes at 1023, and each later
        // one counts its 10 ms from there.
        StepTimingCase{"LatenessIsNotCaughtUpAndShiftsAllLaterEvents", 1000, 0,
                       {Ev(0, 1), Ev(10, 2), Ev(20, 3), Ev(30, 4)}, 1, 0, 3, 20,
                       {PlaceAt(1, 0, 1000), PlaceAt(2, 0, 1023), PlaceAt(3, 0, 1033), PlaceAt(4, 0, 1043)}, 23,
                       1043u},
        // Reads 500, 503, 506, 509 fall short of 10 ms; 512 ends the wait.
        StepTimingCase{"LastTickIsTheClockValueThatEndedTheWait", 500, 0, {Ev(0, 1), Ev(10, 2)}, 3, 0, 0, 0,
                       {PlaceAt(1, 0, 500), PlaceAt(2, 0, 512)}, 4, 512u},
        // INT32_MIN after INT32_MAX is one millisecond later in wrapping arithmetic.
        StepTimingCase{"TimesAcrossTheSignedRangeGiveTheirTrueDifference", 10, 0,
                       {Ev(std::numeric_limits<std::int32_t>::max() - 2, 1),
                        Ev(std::numeric_limits<std::int32_t>::max(), 2),
                        Ev(std::numeric_limits<std::int32_t>::min(), 3)},
                       1, 0, 0, 0, {PlaceAt(1, 0, 10), PlaceAt(2, 0, 12), PlaceAt(3, 0, 13)}, 3, 13u}),
    [](const ::testing::TestParamInfo<StepTimingCase>& info) { return std::string(info.param.name); });

// A pass with nothing to replay reads no clock, waits for nothing and leaves the last tick.
struct NothingToReplayCase {
    const char* name;
    std::uint32_t clock;
    MouseScript script;
    bool playing;
    std::uint32_t lastTick;
};

void PrintTo(const NothingToReplayCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsNothingToReplay : public ::testing::TestWithParam<NothingToReplayCase> {};

TEST_P(ReplayEventsNothingToReplay, DoesNothingAndKeepsLastTick) {
    const NothingToReplayCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = c.clock;
    env.playing = c.playing;
    std::uint32_t lastTick = c.lastTick;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.calls, IsEmpty());
    EXPECT_EQ(env.clockReads, 0);
    EXPECT_EQ(env.pauses, 0);
    EXPECT_EQ(lastTick, c.lastTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsNothingToReplay,
    ::testing::Values(NothingToReplayCase{"EmptyScriptDoesNothingAndKeepsLastTick", 900, {}, true, 777u},
                      NothingToReplayCase{"StoppedBeforeThePassReplaysNothing", 0, {Ev(0, 1), Ev(0, 2)}, false, 55u}),
    [](const ::testing::TestParamInfo<NothingToReplayCase>& info) { return std::string(info.param.name); });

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
        WrapCase{0, 15, 15, 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
        return "Injection" + std::to_string(info.param.injectionMs) + "msDelay" + std::to_string(info.param.delay) +
               "ms";
    });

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

// A stop while the pass waits for the second event: the first is placed, the pending one
// and everything after it are dropped.
struct StopCase {
    const char* name;
    std::uint32_t startClock;
    MouseScript script;
    int stopAfterPauses;  // the stop lands in this pause (from 1); negative: in none
    int stopAtClockRead;  // the stop lands during this clock reading (from 1); 0: none
    int expectedPauses;
    std::uint32_t expectedLastTick;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ReplayEventsStop, DropsThePendingEvent) {
    const StopCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = c.startClock;
    env.stopAfterPauses = c.stopAfterPauses;
    env.onNow = [&c](FakeReplayEnvironment& e) {
        if (e.clockReads == c.stopAtClockRead) e.playing = false;
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, c.expectedPauses);
    EXPECT_EQ(lastTick, c.expectedLastTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsStop,
    ::testing::Values(
        StopCase{"DecreasingTimeWaitsUntilStopped", 40, {Ev(100, 1), Ev(99, 2), Ev(200, 3)}, 100'000, 0, 100'000,
                 40u},
        StopCase{"StopDuringAWaitDropsThePendingEventWithoutAnotherPause", 0, {Ev(0, 1), Ev(100, 2), Ev(100, 3)},
                 10, 0, 10, 0u},
        StopCase{"StopInThePauseThatEndsTheWaitDropsThePendingEvent", 0, {Ev(0, 1), Ev(10, 2)}, 10, 0, 10, 0u},
        // The stop lands between the test before the event and the test inside the wait.
        StopCase{"StopArrivingAsTheWaitBeginsEndsItWithoutPausing", 0, {Ev(0, 1), Ev(100, 2)}, -1, 2, 0, 0u}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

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
                      ActionCase{16, true}),
    [](const ::testing::TestParamInfo<ActionCase>& info) {
        const std::int64_t action = info.param.action;
        const std::string number = action < 0 ? "Minus" + std::to_string(-action) : std::to_string(action);
        return "Action" + number + (info.param.injects ? "Injects" : "OnlyMoves");
    });

TEST(ReplayEventsAction, OnlyTheFourButtonFlagsCountAsButtonActions) {
    for (std::int32_t action = -1000; action <= 1000; ++action) {
        const bool expected = action == 2 || action == 4 || action == 8 || action == 16;
        EXPECT_EQ(IsButtonAction(action), expected) << "action " << action;
    }
}

// The pass reads the script's length afresh before every event, so a change made while an
// event is placed decides what follows it.
struct LengthCase {
    const char* name;
    std::uint32_t startClock;
    MouseScript script;
    std::size_t changeAtPlacement;  // the script changes as this event (from 1) is placed
    std::function<void(MouseScript&)> change;
    std::vector<std::int32_t> expectedXs;
    std::uint32_t expectedLastPlaceTime;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReplayEventsLength, ReplaysTheScriptAsItStandsAtEachEvent) {
    const LengthCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = c.startClock;
    MouseScript script = c.script;
    env.onPlace = [&c, &script](FakeReplayEnvironment& e) {
        if (e.PlacedXs().size() == c.changeAtPlacement) c.change(script);
    };
    std::uint32_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    ASSERT_THAT(env.PlacedXs(), ElementsAreArray(c.expectedXs));
    EXPECT_EQ(env.PlaceTimes().back(), c.expectedLastPlaceTime);
}

std::vector<std::int32_t> OneTo(std::int32_t last) {
    std::vector<std::int32_t> xs;
    for (std::int32_t x = 1; x <= last; ++x) xs.push_back(x);
    return xs;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsLength,
    ::testing::Values(
        // Enough appends to move the storage while the pass runs; the last is due 40 ms after
        // the second event, placed at 105.
        LengthCase{"EventsAppendedDuringThePassAreReplayed", 100, {Ev(0, 1), Ev(5, 2)}, 1,
                   [](MouseScript& script) {
                       for (std::int32_t x = 3; x <= 40; ++x) script.push_back(Ev(5 + x, x));
                   },
                   OneTo(40), 145u},
        LengthCase{"EventsRemovedDuringThePassAreNotReplayed", 0, {Ev(0, 1), Ev(0, 2), Ev(0, 3), Ev(0, 4)}, 2,
                   [](MouseScript& script) { script.resize(2); }, {1, 2}, 0u},
        LengthCase{"ScriptEmptiedAfterItsFirstEventEndsThePass", 0, {Ev(0, 1), Ev(0, 2)}, 1,
                   [](MouseScript& script) { script.clear(); }, {1}, 0u}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

}  // namespace
