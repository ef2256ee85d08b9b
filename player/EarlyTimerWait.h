#pragma once

#include <cstdint>

// A wait that ends at its due instant as closely as the platform allows, without spinning
// through long pauses: the timer is armed early by a lead learnt from how late it has ended so
// far, and the rest of the way is spent in short naps, where the platform has naps that end on
// time, and yields, while the stop is watched between them. Under Wine a high-resolution timer
// ends up to about a millisecond late, as the server rounds its timeouts up to whole
// milliseconds, while a nap ends some 70 us late; on Windows the timer ends a few microseconds
// late, the lead stays small, and a nap lasts a whole timer period.

// The most a wait naps and yields: once the clock is within the lead of the instant. Bounds the
// processor time a wait can burn however late the timer ends.
constexpr std::int64_t kMaxTimerLeadNs = 1000000;

// The latest of the last 64 lateness readings, each held between 0 and a bound; the bound
// before any reading.
class LatestLateness {
public:
    explicit LatestLateness(std::int64_t boundNs) : m_bound(boundNs) {}
    std::int64_t Ns() const;
    // Something ended `lateNs` after it was due; an early end counts as 0.
    void Observe(std::int64_t lateNs);

    static constexpr int kKept = 64;

private:
    std::int64_t m_bound;
    std::int64_t m_late[kKept] = {};
    int m_next = 0;
    int m_count = 0;
};

// How early to arm the timer: the latest end among the last 64 timers, so a single late end
// (a busy moment) raises it for those only; between 0 and kMaxTimerLeadNs. Under Wine the
// latest of 16 left one wait in ten over 150 us late at pauses of 5 and 16 ms; of 64, one in
// ten 26 us at most. Before any wait was seen it is the bound, so the first pauses of a play
// are kept too.
class TimerLead : public LatestLateness {
public:
    TimerLead() : LatestLateness(kMaxTimerLeadNs) {}
};

// A nap cannot watch the stop, so none is longer than this: a stop is seen within it.
constexpr std::int64_t kMaxNapNs = 250000;
// Shorter naps are not worth their wake-up; the rest is yielded.
constexpr std::int64_t kMinNapNs = 20000;
// A nap that ends later than this is no better than the timer. Three in a row give the naps up
// for the rest of the play: where naps last a whole timer period, three events are late, and only
// once, while a single late one (a busy moment under Wine) only raises the lead.
constexpr std::int64_t kMaxNapLateNs = 200000;
constexpr int kLateNapsToGiveUp = 3;

// How much shorter than the stretch left to nap: the latest end among the last 64 naps, at most
// kMaxNapLateNs. Before any nap was seen it is that bound, so a first nap ends before the instant
// unless it is later than any nap worth taking.
class NapLead {
public:
    std::int64_t Ns() const { return m_latest.Ns(); }
    bool GivenUp() const { return m_givenUp; }
    // A nap ended `lateNs` after the length it was asked for; an early end counts as 0.
    void Observe(std::int64_t lateNs);

private:
    LatestLateness m_latest{kMaxNapLateNs};
    int m_lateInARow = 0;
    bool m_givenUp = false;
};

// What the wait needs from the platform.
class TimerWaitSteps {
public:
    enum class SleepEnd { Reached, Stopped, Failed };

    virtual ~TimerWaitSteps() = default;
    // The replay loop's clock, in nanoseconds.
    virtual std::int64_t Now() = 0;
    // Sleeps on the timer until `untilNs`, or less when the stop comes first; Failed when the
    // timer could not be armed or waited on, and nothing was waited.
    virtual SleepEnd SleepUntil(std::int64_t untilNs) = 0;
    // Read afresh: false once a stop was requested.
    virtual bool Playing() = 0;
    // Gives the processor to whatever else is ready, for as short a time as the system allows.
    // (Not named Yield: windows.h defines that as a macro.)
    virtual void LetOthersRun() = 0;
    // Sleeps for about `ns`, unwatched; false, with nothing slept, where there is no such nap.
    virtual bool Nap(std::int64_t ns) = 0;
};

// Waits until `dueNs`: it never ends before it by napping or yielding, only when a stop comes or
// when the timer ended more than the lead early (the replay loop then waits again). False when
// the timer failed, with nothing waited, so the caller can fall back.
bool WaitEarlyThenYield(std::int64_t dueNs, TimerLead& lead, NapLead& napLead, TimerWaitSteps& steps);
