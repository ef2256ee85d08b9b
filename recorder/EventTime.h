#pragma once

#include <cstdint>

// The recorded time of an event: whole milliseconds between the recording's start and
// now (both in nanoseconds of a monotonic clock), truncated toward zero, kept as the
// low 32 bits. Recordings longer than 2^31 - 1 ms wrap.
std::int32_t EventTimeMs(std::int64_t nowNs, std::int64_t startNs);
