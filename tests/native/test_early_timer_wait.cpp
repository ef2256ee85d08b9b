/*
 * Checks a wait that arms a timer somewhat before a due instant and fills the rest with naps and
 * yields, on a fake clock, so that no real time passes and each end can be compared exactly. Two
 * tables feed observed lateness to TimerLead and NapLead and read back the lead. A third prepares
 * both leads the same way, runs WaitEarlyThenYield and compares what the fake steps recorded with
 * the expected sleeps, naps, yields, end and leads. The tables are in microseconds, and Us turns
 * them into the nanoseconds the tested code takes.
 */
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "player/EarlyTimerWait.h"

using ::testing::ElementsAreArray;

namespace {

// The cast cuts toward zero, so half a nanosecond is added away from zero first to round to the
// nearest on both sides: -200 becomes -200000.5 and then -200000. Inputs and expectations pass
// through the same conversion, so the tests can compare integers for equality.
constexpr std::int64_t Us(double us) { return static_cast<std::int64_t>(us * 1000 + (us < 0 ? -0.5 : 0.5)); }

struct LeadCase {
    const char* name;
    std::vector<double> lateUs;  // the ends observed, in order
    double expectedLeadUs;
};

class TimerLeadTest : public ::testing::TestWithParam<LeadCase> {};

std::vector<double> Repeated(double us, int times) { return std::vector<double>(times, us); }

// Takes the first list by value, so that it can be extended without touching the caller's.
// Then({900}, Repeated(100, 63)) is one late end followed by 63 ordinary ones, 64 in all.
std::vector<double> Then(std::vector<double> first, const std::vector<double>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST_P(TimerLeadTest, LeadIsTheLatestRecentEndWithinTheBound) {
    const LeadCase& c = GetParam();
    TimerLead lead;
    for (const double late : c.lateUs) lead.Observe(Us(late));
    EXPECT_EQ(lead.Ns(), Us(c.expectedLeadUs));
}

// The lead is the largest of the last 64 ends, each first held between 0 and the bound of 1000 us.
// With 63 ends after it the 900 is still among the 64, and one more pushes it out, leaving 100.
// Before the first end the lead is the whole bound, but a single early end of -200 already brings
// it to 0.
INSTANTIATE_TEST_SUITE_P(
    Ends, TimerLeadTest,
    ::testing::Values(
        LeadCase{"before any end the lead is the bound", {}, 1000},
        LeadCase{"one end sets it", {300}, 300},
        LeadCase{"the latest of several", {300, 700, 200}, 700},
        LeadCase{"steady ends as Wine s 1 ms timer gives", {450, 380, 470, 410}, 470},
        LeadCase{"a later end than the bound is clamped to it", {300, 2500}, 1000},
        LeadCase{"an early end counts as none", {-200}, 0},
        LeadCase{"an exact timer needs no lead", {0, 0, 0}, 0},
        LeadCase{"a late end is still held after 63 more", Then({900}, Repeated(100, 63)), 900},
        LeadCase{"a late end is forgotten after 64 more", Then({900}, Repeated(100, 64)), 100},
        LeadCase{"a clamped end is forgotten too", Then({5000}, Repeated(40, 64)), 40}),
    NameFromDescription());

struct NapLeadCase {
    const char* name;
    std::vector<double> lateUs;
    double expectedLeadUs;
    bool expectedGivenUp;
};

class NapLeadTest : public ::testing::TestWithParam<NapLeadCase> {};

// Checks two results of the same observations: the lead, which can fall again as old naps drop
// out, and the given-up flag, which stays set.
TEST_P(NapLeadTest, LeadIsTheLatestRecentNapEndAndALateOneGivesNapsUp) {
    const NapLeadCase& c = GetParam();
    NapLead lead;
    for (const double late : c.lateUs) lead.Observe(Us(late));
    EXPECT_EQ(lead.Ns(), Us(c.expectedLeadUs));
    EXPECT_EQ(lead.GivenUp(), c.expectedGivenUp);
}

// The bound here is 200 us, and a nap counts as late only beyond it: 200 is on time, 201 is late.
// Three late naps in a row give naps up, and an on-time one starts the count again, so 300, 60,
// 300, 60, 300 keeps them. After giving up, 64 naps of 50 bring the lead down to 50 but do not
// bring the naps back.
INSTANTIATE_TEST_SUITE_P(
    Naps, NapLeadTest,
    ::testing::Values(
        NapLeadCase{"before any nap the lead is the bound", {}, 200, false},
        NapLeadCase{"the latest of several as Wine s host sleep gives", {70, 85, 60}, 85, false},
        NapLeadCase{"an early end counts as none", {-20}, 0, false},
        NapLeadCase{"a nap as late as the bound keeps the naps", {200}, 200, false},
        NapLeadCase{"one nap later than the bound only raises the lead to it", {70, 201}, 200, false},
        NapLeadCase{"late naps between on-time ones keep them", {300, 60, 300, 60, 300}, 200, false},
        NapLeadCase{"three naps of a whole timer period in a row give them up", {15600, 15600, 15600}, 200, true},
        NapLeadCase{"three late naps in a row after on-time ones give them up", {70, 300, 250, 201}, 200, true},
        NapLeadCase{"given up stays given up after on-time naps", Then({900, 900, 900}, Repeated(50, 64)), 50,
                    true},
        NapLeadCase{"a late nap is forgotten after 64 more", Then({150}, Repeated(60, 64)), 60, false}),
    NameFromDescription());

// A clock that moves only when the wait sleeps, naps or yields. The timer ends `timerLateUs` after the
// instant it is armed for, or the stop comes `stopAfterUs` into the sleep, or it fails; each
// yield takes `yieldUs`, and the stop may come at a given yield.
class FakeTimerSteps : public TimerWaitSteps {
public:
    std::int64_t clock = 0;
    std::int64_t timerLate = 0;
    std::int64_t stopAfter = -1;  // into the sleep; negative: no stop there
    bool fails = false;
    std::int64_t yieldTakes = Us(30);
    int stopAtYield = -1;  // the stop is requested during this yield (from 1); negative: never
    bool hasNap = false;
    std::int64_t napLate = 0;
    int stopAtNap = -1;  // the stop is requested during this nap (from 1); negative: never

    // From here on the fields are written by the steps themselves. The test reads them after the
    // wait to see what was asked for and in what amounts.
    bool playing = true;
    std::vector<std::int64_t> sleptFor;
    std::vector<std::int64_t> nappedFor;
    int yields = 0;

    std::int64_t Now() override { return clock; }
    bool Playing() override { return playing; }
    void LetOthersRun() override {
        ++yields;
        // The yield takes its full time even when the stop comes during it, so a stop at the
        // second yield of 30 us from 49700 ends the wait at 49760.
        clock += yieldTakes;
        if (yields == stopAtYield) playing = false;
    }
    bool Nap(std::int64_t ns) override {
        // A refused nap is neither recorded nor given any time, so the wait has to cover the
        // stretch by yielding.
        if (!hasNap) return false;
        nappedFor.push_back(ns);
        // The nap overshoots by napLate, and a stop during it shows only once it is over: 250 us
        // with 60 us of lateness ends at 310.
        clock += ns + napLate;
        if (static_cast<int>(nappedFor.size()) == stopAtNap) playing = false;
        return true;
    }
    SleepEnd SleepUntil(std::int64_t untilNs) override {
        // Recorded before the failure test, so a timer that cannot be armed still leaves the
        // instant it was asked for in the list.
        sleptFor.push_back(untilNs);
        if (fails) return SleepEnd::Failed;
        // The stop wins only if it comes strictly before the instant the timer would end, lateness
        // included. Otherwise the sleep runs its course and playing stays true.
        if (stopAfter >= 0 && clock + stopAfter < untilNs + timerLate) {
            clock += stopAfter;
            playing = false;
            return SleepEnd::Stopped;
        }
        // Set from the armed instant rather than added to the clock, so a negative lateness models
        // a timer that returns early: 49700 with -5000 gives 44700.
        clock = untilNs + timerLate;
        return SleepEnd::Reached;
    }
};

// One row of the wait table, first the circumstances and then the expectations. A row that says
// nothing of naps has none available and expects the nap lead at its bound of 200 with naps not
// given up. The expected timer lead defaults to 0, while a fresh lead is 1000, so rows state it
// with LeadAfter.
struct WaitCase {
    std::string name;
    std::vector<double> leadFromUs;  // ends observed before this wait
    double startUs = 0;
    double dueUs = 0;
    double timerLateUs = 0;
    double stopAfterUs = -1;
    bool timerFails = false;
    int stopAtYield = -1;
    double yieldUs = 30;
    std::vector<double> napLeadFromUs;  // nap ends observed before this wait
    bool hasNap = false;
    double napLateUs = 0;
    int stopAtNap = -1;

    std::vector<double> expectedSleepsUntilUs;
    std::vector<double> expectedNapsUs;
    double expectedNapLeadAfterUs = 200;
    bool expectedNapsGivenUp = false;
    int expectedYields = 0;
    double expectedEndUs = 0;
    bool expectedTimerUsable = true;
    double expectedLeadAfterUs = 0;

    // Each of these setters changes the row and returns a copy of it, so calls can be chained and
    // the value of the last call carries them all.
    WaitCase Lead(std::vector<double> ends) { leadFromUs = std::move(ends); return *this; }
    WaitCase From(double us) { startUs = us; return *this; }
    WaitCase Due(double us) { dueUs = us; return *this; }
    WaitCase TimerLate(double us) { timerLateUs = us; return *this; }
    WaitCase StopInSleepAfter(double us) { stopAfterUs = us; return *this; }
    WaitCase TimerFails() { timerFails = true; return *this; }
    WaitCase StopAtYield(int n) { stopAtYield = n; return *this; }
    WaitCase YieldTakes(double us) { yieldUs = us; return *this; }
    // Also makes naps available, so NapsLate(0) would differ from leaving the call out.
    WaitCase NapsLate(double us) { hasNap = true; napLateUs = us; return *this; }
    WaitCase NapLeadFrom(std::vector<double> ends) { napLeadFromUs = std::move(ends); return *this; }
    WaitCase StopAtNap(int n) { stopAtNap = n; return *this; }
    WaitCase Naps(std::vector<double> us) { expectedNapsUs = std::move(us); return *this; }
    WaitCase NapLeadAfter(double us) { expectedNapLeadAfterUs = us; return *this; }
    WaitCase NapsGivenUp() { expectedNapsGivenUp = true; return *this; }
    WaitCase Sleeps(std::vector<double> untilUs) { expectedSleepsUntilUs = std::move(untilUs); return *this; }
    WaitCase Yields(int n) { expectedYields = n; return *this; }
    WaitCase Ends(double us) { expectedEndUs = us; return *this; }
    WaitCase Unusable() { expectedTimerUsable = false; return *this; }
    WaitCase LeadAfter(double us) { expectedLeadAfterUs = us; return *this; }
};

WaitCase Wait(const char* name) {
    WaitCase c;
    c.name = name;
    return c;
}

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class EarlyTimerWaitTest : public ::testing::TestWithParam<WaitCase> {};

// Builds both leads from earlier ends, sets up the fake steps from the row, runs one wait and
// compares everything it left behind. The leads are checked after the wait as well, because the
// wait itself feeds them what it observes.
TEST_P(EarlyTimerWaitTest, WaitEndsAtTheInstantOrAtTheStop) {
    const WaitCase& c = GetParam();
    TimerLead lead;
    for (const double late : c.leadFromUs) lead.Observe(Us(late));
    NapLead napLead;
    for (const double late : c.napLeadFromUs) napLead.Observe(Us(late));
    FakeTimerSteps steps;
    steps.clock = Us(c.startUs);
    steps.timerLate = Us(c.timerLateUs);
    steps.stopAfter = c.stopAfterUs < 0 ? -1 : Us(c.stopAfterUs);
    steps.fails = c.timerFails;
    steps.stopAtYield = c.stopAtYield;
    steps.yieldTakes = Us(c.yieldUs);
    steps.hasNap = c.hasNap;
    steps.napLate = Us(c.napLateUs);
    steps.stopAtNap = c.stopAtNap;

    EXPECT_EQ(WaitEarlyThenYield(Us(c.dueUs), lead, napLead, steps), c.expectedTimerUsable);

    std::vector<std::int64_t> expectedSleeps;
    for (const double us : c.expectedSleepsUntilUs) expectedSleeps.push_back(Us(us));
    // Compares number, order and values, so a row with an empty list also proves that the timer
    // was never armed.
    EXPECT_THAT(steps.sleptFor, ElementsAreArray(expectedSleeps));
    EXPECT_EQ(steps.yields, c.expectedYields);
    EXPECT_EQ(steps.clock, Us(c.expectedEndUs));
    EXPECT_EQ(lead.Ns(), Us(c.expectedLeadAfterUs));
    std::vector<std::int64_t> expectedNaps;
    for (const double us : c.expectedNapsUs) expectedNaps.push_back(Us(us));
    EXPECT_THAT(steps.nappedFor, ElementsAreArray(expectedNaps));
    EXPECT_EQ(napLead.Ns(), Us(c.expectedNapLeadAfterUs));
    EXPECT_EQ(napLead.GivenUp(), c.expectedNapsGivenUp);
    // Napping and yielding never give up before the instant unless the stop came.
    if ((steps.yields > 0 || !steps.nappedFor.empty()) && steps.playing) {
        // A wait that neither napped nor yielded is left out, because it may rightly end early: a
        // timer back at 44700 us for an instant at 50000 us returns to its caller at once.
        EXPECT_GE(steps.clock, Us(c.dueUs));
    }
}

// The timer is armed only if the due instant less the lead is still ahead. From 1000 with a lead
// of 500, due 1500 leaves nothing to sleep, while due 1501 sleeps until 1001. A nap is the time
// left less the nap lead, at most 250 us. For due 900 with naps 60 us late, the first is 250 and
// ends at 310, the second 250 and ends at 620, and the third 900 - 620 - 60 = 220 and ends exactly
// at 900.
INSTANTIATE_TEST_SUITE_P(
    Waits, EarlyTimerWaitTest,
    ::testing::Values(
        // Armed 300 us early, back 200 us later: 100 us of yields of 30 us end at 50.02 ms.
        Wait("a long pause arms the timer the lead early and yields the rest to the instant")
            .Lead({300}).Due(50000).TimerLate(200)
            .Sleeps({49700}).Yields(4).Ends(50020).LeadAfter(300),
        Wait("a yield that lands on the instant ends the wait there")
            .Lead({300}).Due(50000).TimerLate(210)
            .Sleeps({49700}).Yields(3).Ends(50000).LeadAfter(300),
        Wait("a timer back later than the lead ends the wait at once and raises the lead")
            .Lead({300}).Due(50000).TimerLate(500)
            .Sleeps({49700}).Yields(0).Ends(50200).LeadAfter(500),
        Wait("the first wait of a play arms the bound early")
            .From(10000).Due(260000).TimerLate(400)
            .Sleeps({259000}).Yields(20).Ends(260000).LeadAfter(400),
        Wait("a timer much later than the bound raises the lead only to the bound")
            .Lead({300}).Due(50000).TimerLate(3000)
            .Sleeps({49700}).Yields(0).Ends(52700).LeadAfter(1000),
        Wait("a pause within the lead is yielded without the timer")
            .From(1000).Due(1700)
            .Sleeps({}).Yields(24).Ends(1720).LeadAfter(1000),
        Wait("a pause just longer than the lead arms the timer")
            .Lead({500}).From(1000).Due(1501).TimerLate(0).YieldTakes(100)
            .Sleeps({1001}).Yields(5).Ends(1501).LeadAfter(500),
        Wait("a pause of exactly the lead is yielded")
            .Lead({500}).From(1000).Due(1500).YieldTakes(100)
            .Sleeps({}).Yields(5).Ends(1500).LeadAfter(500),
        Wait("an instant already reached is not waited for")
            .Lead({300}).From(7000).Due(7000)
            .Sleeps({}).Yields(0).Ends(7000).LeadAfter(300),
        Wait("an instant already past is not waited for")
            .From(9000).Due(7000)
            .Sleeps({}).Yields(0).Ends(9000).LeadAfter(1000),
        // Nothing is learnt from a stop: the lead stays the bound.
        Wait("a stop during the timer ends the wait at once")
            .Due(10000000).StopInSleepAfter(50000)
            .Sleeps({9999000}).Yields(0).Ends(50000).LeadAfter(1000),
        Wait("a stop while yielding ends the wait at the next test")
            .Lead({300}).Due(50000).TimerLate(0).StopAtYield(2)
            .Sleeps({49700}).Yields(2).Ends(49760).LeadAfter(300),
        Wait("a stop while yielding a short pause ends it too")
            .From(0).Due(900).StopAtYield(1)
            .Sleeps({}).Yields(1).Ends(30).LeadAfter(1000),
        Wait("a timer that cannot be armed is reported with nothing waited")
            .Lead({300}).Due(50000).TimerFails()
            .Sleeps({49700}).Yields(0).Ends(0).Unusable().LeadAfter(300),
        Wait("a timer back before the lead began is left to the loop without yielding")
            .Lead({300}).Due(50000).TimerLate(-5000)
            .Sleeps({49700}).Yields(0).Ends(44700).LeadAfter(300),
        // Back at 49.5 ms: a nap of 250 us and one of 190 - 70 us, each 60 us late, leave 10 us,
        // one yield.
        Wait("the last stretch is napped short of the instant by the nap lead and the rest yielded")
            .Lead({600}).Due(50000).TimerLate(100).NapLeadFrom({70}).NapsLate(60)
            .Sleeps({49400}).Naps({250, 120}).Yields(1).Ends(50020).LeadAfter(600).NapLeadAfter(70),
        Wait("no nap is longer than the bound, so a stop is seen between naps")
            .From(0).Due(900).NapsLate(60)
            .Sleeps({}).Naps({250, 250, 220}).Yields(0).Ends(900).LeadAfter(1000).NapLeadAfter(60),
        Wait("a stop during a nap ends the wait when the nap ends")
            .From(0).Due(900).NapsLate(60).StopAtNap(1)
            .Sleeps({}).Naps({250}).Yields(0).Ends(310).LeadAfter(1000).NapLeadAfter(60),
        Wait("a stretch too short for a nap is yielded")
            .From(0).Due(80).NapLeadFrom({70}).NapsLate(60)
            .Sleeps({}).Naps({}).Yields(3).Ends(90).LeadAfter(1000).NapLeadAfter(70),
        // 300 us late: the lead becomes the bound, and the second nap, 350 - 200 us, is late too.
        Wait("a late nap raises the nap lead and the naps go on")
            .From(0).Due(900).NapsLate(300)
            .Sleeps({}).Naps({250, 150}).Yields(0).Ends(1000).LeadAfter(1000).NapLeadAfter(200),
        Wait("a third nap a timer period late in a row gives the naps up")
            .From(0).Due(900).NapLeadFrom({15600, 15600}).NapsLate(15600)
            .Sleeps({}).Naps({250}).Yields(0).Ends(15850).LeadAfter(1000).NapLeadAfter(200).NapsGivenUp(),
        Wait("once given up the naps leave the stretch to yields")
            .From(0).Due(900).NapLeadFrom({15600, 15600, 15600}).NapsLate(60)
            .Sleeps({}).Naps({}).Yields(30).Ends(900).LeadAfter(1000).NapLeadAfter(200).NapsGivenUp()),
    [](const ::testing::TestParamInfo<WaitCase>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique, so two rows must not differ in punctuation alone. The cast is needed
        // because isalnum is undefined for negative char values.
        for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
