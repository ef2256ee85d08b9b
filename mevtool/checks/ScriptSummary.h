#pragma once

#include <cstddef>
#include <cstdint>

#include "model/MouseEvent.h"

// What `info` tells about one script.
struct ScriptSummary {
    std::size_t events = 0;
    std::size_t moves = 0;        // events that only move, odd action values included
    std::size_t leftClicks = 0;   // left presses
    std::size_t rightClicks = 0;  // right presses
    // Milliseconds from the first event to the last as playback waits them; meaningless
    // when `waitsUntilEsc`.
    std::uint64_t duration = 0;
    bool waitsUntilEsc = false;   // a time goes back, so playback waits until Esc
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // when events > 0
    std::uint32_t longestPause = 0;
    std::size_t longestPauseBefore = 0;  // the event (from 1) after the longest pause; 0 if none
};

ScriptSummary SummariseScript(const MouseScript& script);
