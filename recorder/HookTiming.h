#pragma once

// Timing of the recording's mouse hook, for diagnostic builds only (PELAGON_DIAGNOSTICS).
// Such a build reads the performance counter on entry to every call, once the event is
// handled and on leaving, and writes the figures to %TEMP%\pelagon-hook-timing.txt when
// the recording stops. In the product these calls are empty and compile to nothing.
#ifdef PELAGON_DIAGNOSTICS

#include <cstdint>

// Forgets the calls of an earlier recording.
void HookTimingStart();
// Writes "frequency F", "calls N", then one line per call: the counter on entry, the
// ticks until the event was handled and the ticks until the procedure returned.
void HookTimingReport();

// Lives for one call of the hook procedure.
class HookTimer {
public:
    HookTimer();
    ~HookTimer();
    HookTimer(const HookTimer&) = delete;
    HookTimer& operator=(const HookTimer&) = delete;
    // The event is recorded; what follows is passing it on.
    void Handled();

private:
    std::int64_t m_entry;
    std::int64_t m_handled;
};

#else

inline void HookTimingStart() {}
inline void HookTimingReport() {}

class HookTimer {
public:
    void Handled() {}
};

#endif
