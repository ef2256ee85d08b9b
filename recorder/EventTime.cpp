#include "recorder/EventTime.h"

std::int32_t EventTimeMs(std::int64_t nowNs, std::int64_t startNs) {
    const std::int64_t elapsedMs = (nowNs - startNs) / 1'000'000;
    // Keep the low 32 bits. Going through the unsigned word keeps the wrap defined
    // for recordings longer than 2^31 - 1 ms.
    const std::uint32_t low = static_cast<std::uint32_t>(elapsedMs);
    if (low <= 0x7FFFFFFFu) return static_cast<std::int32_t>(low);
    return static_cast<std::int32_t>(low - 0x80000000u) + INT32_MIN;
}
