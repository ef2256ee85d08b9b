#pragma once

#include <cstdint>

#include "model/MouseEvent.h"

// What the replay loop needs from its surroundings, so tests can drive it with a
// substitute clock and record what it would have injected.
class ReplayEnvironment {
public:
    virtual ~ReplayEnvironment() = default;
    // Nanoseconds of a monotonic clock; it never goes back, and nothing in a play's life
    // comes near its end.
    virtual std::int64_t Now() = 0;
    // Waits until the clock reads `dueNs`, or less: a stop ends the wait at once, and an
    // environment without a timer waits about one millisecond a call. The loop reads the
    // clock again after every wait, so an early end only costs a wake-up.
    virtual void Wait(std::int64_t dueNs) = 0;
    // Read afresh at every test: false once a stop was requested.
    virtual bool Playing() = 0;
    virtual void PlaceCursor(std::int32_t x, std::int32_t y) = 0;
    virtual void InjectButton(std::int32_t action) = 0;
};

// True for the four button flags 2, 4, 8 and 16; every other value only moves.
bool IsButtonAction(std::int32_t action);

// One pass over `events`. Its length is read afresh before every event. `lastTick` is
// the clock reading, in nanoseconds, at which the previous event was released, and is
// updated by the pass.
void ReplayEvents(const MouseScript& events, std::int64_t& lastTick, ReplayEnvironment& env);
