#pragma once

#include <cstdint>

// Playback waits before each event the unsigned 32-bit difference of its time and its
// predecessor's, so the step from 2147483647 to -2147483648 is a 1 ms pause. A difference of
// 2^31 or more is a time below its predecessor's: the wait is then 24 days or more, and
// playback waits for it until it is stopped.
constexpr std::uint32_t kFirstEndlessPause = 0x80000000u;

constexpr std::uint32_t PauseBetween(std::int32_t earlier, std::int32_t later) {
    return static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier);
}

constexpr bool IsEndlessPause(std::uint32_t pause) { return pause >= kFirstEndlessPause; }
