#pragma once

#include <windows.h>

#include <cstdint>

#include "player/ReplayEvents.h"

// The replay loop's surroundings on Windows: a true millisecond clock, a pause of about
// one millisecond, the playing flag, and real cursor moves and button events.
//
// The system tick (GetTickCount, plain Sleep(1)) moves in steps of 10 to 16 ms, which
// would stretch every short recorded pause. So the clock is the performance counter in
// milliseconds, and the pause is a high-resolution waitable timer, or Sleep(1) with the
// timer resolution raised for as long as this object lives; also when the timer exists
// but cannot be armed. The process also opts out of timer-resolution throttling, which
// may apply while the dialog is hidden.
class SystemReplayEnvironment : public ReplayEnvironment {
public:
    // Arms the timer for `due` (negative: relative, in 100 ns units); tests put a failing
    // one in its place.
    using ArmTimerFunction = bool (*)(HANDLE timer, LONGLONG due);
    static bool ArmWaitableTimer(HANDLE timer, LONGLONG due);

    SystemReplayEnvironment();
    ~SystemReplayEnvironment() override;
    SystemReplayEnvironment(const SystemReplayEnvironment&) = delete;
    SystemReplayEnvironment& operator=(const SystemReplayEnvironment&) = delete;

    std::uint32_t Now() override;
    void Pause() override;
    bool Playing() override;
    void PlaceCursor(std::int32_t x, std::int32_t y) override;
    void InjectButton(std::int32_t action) override;

    bool UsesHighResolutionTimer() const { return m_timer != nullptr; }
    bool RaisedTimerResolution() const { return m_raisedTimerResolution; }

    ArmTimerFunction m_armTimer = &ArmWaitableTimer;

private:
    HANDLE m_timer = nullptr;
    bool m_raisedTimerResolution = false;
    bool m_optedOutOfThrottling = false;
    LARGE_INTEGER m_frequency{};
};

// Milliseconds of a performance counter value, wrapping modulo 2^32.
std::uint32_t CounterToMilliseconds(std::uint64_t counter, std::uint64_t frequency);
