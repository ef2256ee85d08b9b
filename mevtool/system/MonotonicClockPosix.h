#pragma once

// The monotonic clock in nanoseconds, as the X11 player and recorder, their tests' sender and
// the replay floor read it.
#include <time.h>

#include <cstdint>

inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline timespec TimespecFromNs(std::int64_t ns) {
    timespec value{};
    value.tv_sec = static_cast<time_t>(ns / 1000000000);
    value.tv_nsec = static_cast<long>(ns % 1000000000);
    return value;
}

// Sleeps until the clock reads `ns`; a signal does not cut the sleep short.
inline void SleepUntilMonotonicNs(std::int64_t ns) {
    const timespec at = TimespecFromNs(ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}
