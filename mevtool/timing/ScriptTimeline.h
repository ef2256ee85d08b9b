#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/MouseEvent.h"
#include "model/Pauses.h"

// Times as playback reads them: a script starts at its first event's time, and each next
// event comes its pause after its predecessor (PauseBetween, model/Pauses.h).

// The pause before event `index` (from 1) of `script`.
std::uint32_t PauseBefore(const MouseScript& script, std::size_t index);

// True when the script's times run past the top of the 32-bit range and go on from its
// bottom, e.g. 2147483647 then -2147483648 (a 1 ms pause to playback).
bool CrossesTimeWrap(const MouseScript& script);

// Lays out the times of a reshaped script from its start time and its pauses. A script
// whose input never crossed the wrap must not be made to cross it: a time that would pass
// either end of the range is an error naming the script (`what`, "script 2") and the event
// (counted from 1).
// An input that already crossed it keeps being written the way playback reads it.
class TimelineBuilder {
public:
    TimelineBuilder(std::int32_t start, bool mayWrap, std::string what);

    // The time of the next event, `pause` after the previous one. An endless pause keeps
    // its meaning: the time goes back by as much as it did in the input.
    std::int32_t Next(std::uint32_t pause, std::size_t eventNumber);

private:
    std::int64_t m_unwrapped;
    bool m_mayWrap;
    std::string m_what;
};
