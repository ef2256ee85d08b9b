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

constexpr double kFirstEndlessMs = 4294967295.0;  // the pause of a time one below its predecessor's

// Without a timer each wait is one step of `stepMs`, as the fallback's 1 ms pauses are. Rows
// are built by naming their fields; the times are milliseconds, with fractions where the
// clock has them.
struct StepTimingCase {
    std::string name;
    double startClockMs = 0;
    double startLastTickMs = 0;
    MouseScript script;
    double stepMs = 1;
    double injectionMs = 0;  // how far each injected button moves the clock
    int latePause = 0;       // after this pause (from 1) the clock jumps `lateByMs`; 0: none
    double lateByMs = 0;
    std::vector<ReplayCall> expectedCalls;
    int expectedPauses = 0;
    double expectedLastTickMs = 0;

    StepTimingCase Clock(double ms) { startClockMs = ms; return *this; }
    StepTimingCase LastTick(double ms) { startLastTickMs = ms; return *this; }
    StepTimingCase Events(MouseScript events) { script = std::move(events); return *this; }
    StepTimingCase Step(double ms) { stepMs = ms; return *this; }
    StepTimingCase InjectionTakes(double ms) { injectionMs = ms; return *this; }
    StepTimingCase LateAfterPause(int pause, double ms) { latePause = pause; lateByMs = ms; return *this; }
    StepTimingCase Expect(std::vector<ReplayCall> calls) { expectedCalls = std::move(calls); return *this; }
    StepTimingCase Pauses(int count) { expectedPauses = count; return *this; }
    StepTimingCase EndsWithLastTick(double ms) { expectedLastTickMs = ms; return *this; }
};

StepTimingCase Stepped(const char* name) {
    StepTimingCase c;
    c.name = name;
    return c;
}

void PrintTo(const StepTimingCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsTiming : public ::testing::TestWithParam<StepTimingCase> {};

TEST_P(ReplayEventsTiming, PlacesEachEventOnceItsDelayFromThePreviousReleaseHasPassed) {
    const StepTimingCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = Ms(c.startClockMs);
    env.nsPerPause = Ms(c.stepMs);
    env.onInject = [&c](FakeReplayEnvironment& e) { e.clock += Ms(c.injectionMs); };
    env.onPause = [&c](FakeReplayEnvironment& e) {
        if (e.pauses == c.latePause) e.clock += Ms(c.lateByMs);
    };
    std::int64_t lastTick = Ms(c.startLastTickMs);

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAreArray(c.expectedCalls));
    EXPECT_EQ(env.pauses, c.expectedPauses);
    EXPECT_EQ(lastTick, Ms(c.expectedLastTickMs));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsTiming,
    ::testing::Values(
        Stepped("EqualTimesFollowAtOnceAndALaterTimeWaitsItsDifference")
            .Clock(5000)
            .Events({Ev(100, 1, 10), Ev(100, 2, 20), Ev(350, 3, 30)})
            .Expect({PlaceAt(1, 10, 5000), PlaceAt(2, 20, 5000), PlaceAt(3, 30, 5250)})
            .Pauses(250)
            .EndsWithLastTick(5250),
        Stepped("FirstEventIsReplayedAtOnceWhateverItsTime")
            .Clock(5000)
            .LastTick(5000)
            .Events({Ev(1'000'000, 7, 8)})
            .Expect({PlaceAt(7, 8, 5000)})
            .EndsWithLastTick(5000),
        // The last tick is the release, not the clock after the injection that followed it.
        Stepped("InjectionTimeCountsAsPartOfTheNextDelay")
            .Clock(1000)
            .Events({Ev(0, 1, 0, MouseAction::LeftDown), Ev(100, 2, 0, MouseAction::LeftUp)})
            .InjectionTakes(7)
            .Expect({PlaceAt(1, 0, 1000), InjectAt(MouseAction::LeftDown, 1000), PlaceAt(2, 0, 1100),
                     InjectAt(MouseAction::LeftUp, 1100)})
            .Pauses(93)
            .EndsWithLastTick(1100),
        // An injection of 0.25 ms: steps from 1000.25 reach 1002.25, past the 2 ms due at 1002.
        Stepped("AnInjectionsFractionOfAMillisecondCountsToo")
            .Clock(1000)
            .Events({Ev(0, 1, 0, MouseAction::LeftDown), Ev(2, 2)})
            .InjectionTakes(0.25)
            .Expect({PlaceAt(1, 0, 1000), InjectAt(MouseAction::LeftDown, 1000), PlaceAt(2, 0, 1002.25)})
            .Pauses(2)
            .EndsWithLastTick(1002.25),
        // The third pause wakes 20 ms late: the second event goes at 1023, and each later
        // one counts its 10 ms from there.
        Stepped("LatenessIsNotCaughtUpAndShiftsAllLaterEvents")
            .Clock(1000)
            .Events({Ev(0, 1), Ev(10, 2), Ev(20, 3), Ev(30, 4)})
            .LateAfterPause(3, 20)
            .Expect({PlaceAt(1, 0, 1000), PlaceAt(2, 0, 1023), PlaceAt(3, 0, 1033), PlaceAt(4, 0, 1043)})
            .Pauses(23)
            .EndsWithLastTick(1043),
        // Reads 500, 503, 506, 509 fall short of 10 ms; 512 ends the wait.
        Stepped("LastTickIsTheClockValueThatEndedTheWait")
            .Clock(500)
            .Events({Ev(0, 1), Ev(10, 2)})
            .Step(3)
            .Expect({PlaceAt(1, 0, 500), PlaceAt(2, 0, 512)})
            .Pauses(4)
            .EndsWithLastTick(512),
        // Released at 10.9, due at 11.9: steps of 0.3 ms read 11.2, 11.5 and 11.8, then 12.1.
        // A pause counted from the millisecond the release fell in would end at 11.2.
        Stepped("APauseCountsFromTheReleaseInstantNotItsMillisecond")
            .Clock(10.9)
            .Events({Ev(0, 1), Ev(1, 2)})
            .Step(0.3)
            .Expect({PlaceAt(1, 0, 10.9), PlaceAt(2, 0, 12.1)})
            .Pauses(4)
            .EndsWithLastTick(12.1),
        // INT32_MIN after INT32_MAX is one millisecond later in wrapping arithmetic.
        Stepped("TimesAcrossTheSignedRangeGiveTheirTrueDifference")
            .Clock(10)
            .Events({Ev(std::numeric_limits<std::int32_t>::max() - 2, 1), Ev(std::numeric_limits<std::int32_t>::max(), 2),
                     Ev(std::numeric_limits<std::int32_t>::min(), 3)})
            .Expect({PlaceAt(1, 0, 10), PlaceAt(2, 0, 12), PlaceAt(3, 0, 13)})
            .Pauses(3)
            .EndsWithLastTick(13)),
    [](const ::testing::TestParamInfo<StepTimingCase>& info) { return info.param.name; });

// A pass with nothing to replay reads no clock, waits for nothing and leaves the last tick.
struct NothingToReplayCase {
    const char* name;
    std::int64_t clock;
    MouseScript script;
    bool playing;
    std::int64_t lastTick;
};

void PrintTo(const NothingToReplayCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsNothingToReplay : public ::testing::TestWithParam<NothingToReplayCase> {};

TEST_P(ReplayEventsNothingToReplay, DoesNothingAndKeepsLastTick) {
    const NothingToReplayCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = c.clock;
    env.playing = c.playing;
    std::int64_t lastTick = c.lastTick;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.calls, IsEmpty());
    EXPECT_EQ(env.clockReads, 0);
    EXPECT_EQ(env.pauses, 0);
    EXPECT_EQ(lastTick, c.lastTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsNothingToReplay,
    ::testing::Values(NothingToReplayCase{"EmptyScriptDoesNothingAndKeepsLastTick", Ms(900), {}, true, 777},
                      NothingToReplayCase{"StoppedBeforeThePassReplaysNothing", 0, {Ev(0, 1), Ev(0, 2)}, false, 55}),
    [](const ::testing::TestParamInfo<NothingToReplayCase>& info) { return std::string(info.param.name); });

// With a timer, each delay is one wait until the instant it ends, counted from the previous
// event's release, and only a wait that ends early or a stop brings the loop round again.
struct OneWaitCase {
    std::string name;
    double startClockMs = 0;
    MouseScript script;
    double injectionMs = 0;  // how far each injected button moves the clock
    double lateMs = 0;       // how late every wait ends
    int earlyWait = 0;       // this wait (from 1) ends `earlyByMs` short; 0: none does
    double earlyByMs = 0;
    int stopInWait = 0;      // a stop arrives during this wait (from 1); 0: none does
    std::vector<double> expectedPlaceTimesMs;
    std::vector<double> expectedDueMs;

    OneWaitCase Clock(double ms) { startClockMs = ms; return *this; }
    OneWaitCase Events(MouseScript events) { script = std::move(events); return *this; }
    OneWaitCase InjectionTakes(double ms) { injectionMs = ms; return *this; }
    OneWaitCase EveryWaitLate(double ms) { lateMs = ms; return *this; }
    OneWaitCase EarlyWake(int wait, double ms) { earlyWait = wait; earlyByMs = ms; return *this; }
    OneWaitCase StopInWait(int wait) { stopInWait = wait; return *this; }
    OneWaitCase Placed(std::vector<double> ms) { expectedPlaceTimesMs = std::move(ms); return *this; }
    OneWaitCase WaitsUntil(std::vector<double> ms) { expectedDueMs = std::move(ms); return *this; }
};

OneWaitCase Timed(const char* name) {
    OneWaitCase c;
    c.name = name;
    return c;
}

void PrintTo(const OneWaitCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::int64_t> Nanoseconds(const std::vector<double>& ms) {
    std::vector<std::int64_t> ns;
    for (double m : ms) ns.push_back(Ms(m));
    return ns;
}

class ReplayEventsOneWait : public ::testing::TestWithParam<OneWaitCase> {};

TEST_P(ReplayEventsOneWait, WaitsUntilEachDueInstantInOneGo) {
    const OneWaitCase& c = GetParam();
    FakeReplayEnvironment env;
    env.waitsAsAsked = true;
    env.nsLatePerWait = Ms(c.lateMs);
    env.clock = Ms(c.startClockMs);
    env.onInject = [&c](FakeReplayEnvironment& e) { e.clock += Ms(c.injectionMs); };
    env.onPause = [&c](FakeReplayEnvironment& e) {
        if (e.pauses == c.earlyWait) e.clock -= Ms(c.earlyByMs);
        if (e.pauses == c.stopInWait) e.playing = false;
    };
    std::int64_t lastTick = 0;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.PlaceTimes(), ElementsAreArray(c.expectedPlaceTimesMs));
    EXPECT_THAT(env.waitsAsked, ElementsAreArray(Nanoseconds(c.expectedDueMs)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsOneWait,
    ::testing::Values(
        // 100, 100, 350: the second waits until 100 ms after the press's release, whatever
        // its injection took, the third follows at once, the fourth 250 ms later.
        Timed("OneWaitPerDelay")
            .Clock(5000)
            .Events({Ev(0, 1, 0, MouseAction::LeftDown), Ev(100, 2), Ev(100, 3), Ev(350, 4)})
            .InjectionTakes(7)
            .Placed({5000, 5100, 5100, 5350})
            .WaitsUntil({5100, 5350}),
        // Released at 10.9 ms, the next event 1 ms later leaves at 11.9: not at 11.0 (the
        // pause counted from the release's millisecond) nor at 12.0 (from the next one).
        Timed("APauseCountsFromTheExactReleaseInstant")
            .Clock(10.9)
            .Events({Ev(0, 1), Ev(1, 2), Ev(3, 3)})
            .Placed({10.9, 11.9, 13.9})
            .WaitsUntil({11.9, 13.9}),
        // A timer that wakes late, by less than a millisecond: the next delay counts from
        // the late release.
        Timed("LateWakeIsNotCaughtUp")
            .Events({Ev(0, 1), Ev(10, 2), Ev(20, 3)})
            .EveryWaitLate(0.3)
            .Placed({0, 10.3, 20.6})
            .WaitsUntil({10, 20.3}),
        // A wait that ends early is followed by one more until the same instant.
        Timed("EarlyWakeWaitsUntilTheSameInstantAgain")
            .Events({Ev(0, 1), Ev(100, 2)})
            .EarlyWake(1, 60)
            .Placed({0, 100})
            .WaitsUntil({100, 100}),
        // A time going back asks for a wait of 2^32 - 1 ms, 49 days; the stop ends that
        // wait and the event is not replayed.
        Timed("TimeGoingBackWaitsUntilTheStop")
            .Clock(10)
            .Events({Ev(100, 1), Ev(99, 2)})
            .StopInWait(1)
            .Placed({10})
            .WaitsUntil({10 + kFirstEndlessMs}),
        // A stop in the middle of a long wait drops the pending event and everything after it.
        Timed("StopDuringTheWait")
            .Events({Ev(0, 1), Ev(8000, 2), Ev(8000, 3)})
            .EarlyWake(1, 7990)
            .StopInWait(1)
            .Placed({0})
            .WaitsUntil({8000})),
    [](const ::testing::TestParamInfo<OneWaitCase>& info) { return info.param.name; });

// Readings far along the clock: where a tick of 32-bit milliseconds wrapped (2^32 ms, 49.7
// days of uptime) and two centuries on, a pause is still its own length.
struct LongClockCase {
    const char* name;
    std::int64_t release;
    std::int32_t pauseMs;
};

void PrintTo(const LongClockCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsLongClock : public ::testing::TestWithParam<LongClockCase> {};

TEST_P(ReplayEventsLongClock, APauseLastsItsLengthWhereverTheClockStands) {
    const LongClockCase& c = GetParam();
    FakeReplayEnvironment env;
    env.waitsAsAsked = true;
    env.clock = c.release;
    const MouseScript script = {Ev(0, 1), Ev(c.pauseMs, 2), Ev(c.pauseMs, 3)};
    std::int64_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    const std::int64_t due = c.release + std::int64_t{c.pauseMs} * 1000000;
    ASSERT_EQ(env.calls.size(), 3u);
    EXPECT_EQ(env.calls[0].at, c.release);
    EXPECT_EQ(env.calls[1].at, due);
    EXPECT_EQ(env.calls[2].at, due);
    EXPECT_THAT(env.waitsAsked, ElementsAre(due));
    EXPECT_EQ(lastTick, due);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsLongClock,
    ::testing::Values(LongClockCase{"ReleasedJustBeforeTheOldTicksWrap", Ms(4294967296.0 - 16), 40},
                      LongClockCase{"ReleasedJustAfterTheOldTicksWrap", Ms(4294967296.0 + 0.5), 40},
                      // 200 years of nanoseconds, then the longest pause a script can hold.
                      LongClockCase{"TwoCenturiesOfUptimeAndTheLongestPause", 200LL * 365 * 86400 * 1000000000,
                                    std::numeric_limits<std::int32_t>::max()}),
    [](const ::testing::TestParamInfo<LongClockCase>& info) { return std::string(info.param.name); });

// A stop while the pass waits for the second event: the first is placed, the pending one
// and everything after it are dropped.
struct StopCase {
    std::string name;
    double startClockMs = 0;
    MouseScript script;
    int stopAfterPauses = -1;  // the stop lands in this pause (from 1); negative: in none
    int stopAtClockRead = 0;   // the stop lands during this clock reading (from 1); 0: none
    int expectedPauses = 0;
    double expectedLastTickMs = 0;

    StopCase Clock(double ms) { startClockMs = ms; return *this; }
    StopCase Events(MouseScript events) { script = std::move(events); return *this; }
    StopCase StopInPause(int pause) { stopAfterPauses = pause; return *this; }
    StopCase StopAtClockRead(int read) { stopAtClockRead = read; return *this; }
    StopCase Pauses(int count) { expectedPauses = count; return *this; }
    StopCase EndsWithLastTick(double ms) { expectedLastTickMs = ms; return *this; }
};

StopCase Stopped(const char* name) {
    StopCase c;
    c.name = name;
    return c;
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ReplayEventsStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ReplayEventsStop, DropsThePendingEvent) {
    const StopCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = Ms(c.startClockMs);
    env.stopAfterPauses = c.stopAfterPauses;
    env.onNow = [&c](FakeReplayEnvironment& e) {
        if (e.clockReads == c.stopAtClockRead) e.playing = false;
    };
    std::int64_t lastTick = 0;

    ReplayEvents(c.script, lastTick, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1));
    EXPECT_EQ(env.pauses, c.expectedPauses);
    EXPECT_EQ(lastTick, Ms(c.expectedLastTickMs));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayEventsStop,
    ::testing::Values(
        Stopped("DecreasingTimeWaitsUntilStopped")
            .Clock(40)
            .Events({Ev(100, 1), Ev(99, 2), Ev(200, 3)})
            .StopInPause(100'000)
            .Pauses(100'000)
            .EndsWithLastTick(40),
        Stopped("StopDuringAWaitDropsThePendingEventWithoutAnotherPause")
            .Events({Ev(0, 1), Ev(100, 2), Ev(100, 3)})
            .StopInPause(10)
            .Pauses(10),
        Stopped("StopInThePauseThatEndsTheWaitDropsThePendingEvent")
            .Events({Ev(0, 1), Ev(10, 2)})
            .StopInPause(10)
            .Pauses(10),
        // The stop lands between the test before the event and the test inside the wait.
        Stopped("StopArrivingAsTheWaitBeginsEndsItWithoutPausing")
            .Events({Ev(0, 1), Ev(100, 2)})
            .StopAtClockRead(2)),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST(ReplayEventsStop, StopWhilePlacingStillInjectsThatEventButNoFurtherOne) {
    FakeReplayEnvironment env;
    env.clock = Ms(3);
    env.StopAfterPlacements(1);
    const MouseScript script = {Ev(0, 1, 11, MouseAction::RightDown), Ev(0, 2, 22)};
    std::int64_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(1, 11, 3), InjectAt(MouseAction::RightDown, 3)));
    EXPECT_EQ(lastTick, Ms(3));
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
    env.clock = Ms(77);
    const MouseScript script = {Ev(0, -300, 40, c.action)};
    std::int64_t lastTick = 0;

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
    std::int64_t startClock;
    MouseScript script;
    std::size_t changeAtPlacement;  // the script changes as this event (from 1) is placed
    std::function<void(MouseScript&)> change;
    std::vector<std::int32_t> expectedXs;
    double expectedLastPlaceTimeMs;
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
    std::int64_t lastTick = 0;

    ReplayEvents(script, lastTick, env);

    ASSERT_THAT(env.PlacedXs(), ElementsAreArray(c.expectedXs));
    EXPECT_EQ(env.PlaceTimes().back(), c.expectedLastPlaceTimeMs);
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
        LengthCase{"EventsAppendedDuringThePassAreReplayed", Ms(100), {Ev(0, 1), Ev(5, 2)}, 1,
                   [](MouseScript& script) {
                       for (std::int32_t x = 3; x <= 40; ++x) script.push_back(Ev(5 + x, x));
                   },
                   OneTo(40), 145},
        LengthCase{"EventsRemovedDuringThePassAreNotReplayed", 0, {Ev(0, 1), Ev(0, 2), Ev(0, 3), Ev(0, 4)}, 2,
                   [](MouseScript& script) { script.resize(2); }, {1, 2}, 0},
        LengthCase{"ScriptEmptiedAfterItsFirstEventEndsThePass", 0, {Ev(0, 1), Ev(0, 2)}, 1,
                   [](MouseScript& script) { script.clear(); }, {1}, 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

}  // namespace
