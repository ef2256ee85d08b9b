#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "framework/UniqueOwner.h"
#include "player/EarlyTimerWait.h"
#include "player/ReplayEvents.h"

// The replay loop's surroundings on Windows: a fine monotonic clock, one wait per event
// that a stop ends at once, the playing flag, and real cursor moves and button events.
//
// The system tick (GetTickCount, plain Sleep(1)) moves in steps of 10 to 16 ms, which
// would stretch every short recorded pause. So the clock is the performance counter in
// nanoseconds, and a wait is a high-resolution waitable timer armed a little before the instant
// the event is due, waited on together with the stop event, and the rest napped and yielded to
// the instant (see EarlyTimerWait.h: Wine's timer ends up to a millisecond late). Where the timer cannot
// be made or armed, a wait is one Sleep(1) with the timer resolution raised for as long as this
// object lives. The process also opts out of timer-resolution throttling, which may apply while the
// dialog is hidden.
//
// Lives on the thread that plays, and puts that thread in a per-monitor DPI context for its
// life (see the constructor).
class SystemReplayEnvironment : public ReplayEnvironment {
public:
    // Arms the timer for `due` (negative: relative, in 100 ns units); tests put a failing
    // one in its place.
    using ArmTimerFunction = bool (*)(HANDLE timer, LONGLONG due);
    static bool ArmWaitableTimer(HANDLE timer, LONGLONG due);

    // `playing` is read at every test; `stop`, a manual-reset event, is set with the flag
    // cleared and ends a wait at once.
    SystemReplayEnvironment(const std::atomic<bool>& playing, HANDLE stop);
    ~SystemReplayEnvironment() override;
    SystemReplayEnvironment(const SystemReplayEnvironment&) = delete;
    SystemReplayEnvironment& operator=(const SystemReplayEnvironment&) = delete;

    std::int64_t Now() override;
    void Wait(std::int64_t dueNs) override;
    bool Playing() override;
    void PlaceCursor(std::int32_t x, std::int32_t y) override;
    void InjectButton(std::int32_t action) override;

    bool UsesHighResolutionTimer() const { return static_cast<bool>(m_timer); }
    bool RaisedTimerResolution() const { return m_raisedTimerResolution; }

    ArmTimerFunction m_armTimer = &ArmWaitableTimer;

    // ntdll's NtDelayExecution, the naps of a wait's last stretch; null where it is missing,
    // and tests put their own in its place.
    using DelayExecutionFunction = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);
    DelayExecutionFunction m_delayExecution = nullptr;

private:
    class TimerSteps;

    void SleepOneStep();

    const std::atomic<bool>& m_playing;
    HANDLE m_stop;
    UniqueHandle m_timer;
    bool m_raisedTimerResolution = false;
    bool m_optedOutOfThrottling = false;
    DPI_AWARENESS_CONTEXT m_previousDpiContext = nullptr;
    std::uint64_t m_frequency = 1;
    TimerLead m_lead;
    NapLead m_napLead;
};

// Nanoseconds of a performance counter value, rounded down; a signed 64-bit count holds 292
// years of them.
std::int64_t CounterToNanoseconds(std::uint64_t counter, std::uint64_t frequency);

// How long, in 100 ns units and rounded up, from the counter reading `now` until the counter
// reaches the instant `dueNs` (counted as CounterToNanoseconds counts); 0 once it has.
std::int64_t HundredNanosecondsUntil(std::int64_t dueNs, std::uint64_t now, std::uint64_t frequency);
