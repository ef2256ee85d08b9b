/*
 * Converts between event times and pauses in 64-bit arithmetic, so a step past the 32-bit range is
 * seen before the result is narrowed. PauseBefore gives the pause, SignedStep turns it into a
 * forward or backward step, and TimelineBuilder adds such steps to a start time. CrossesTimeWrap
 * supplies the answer a caller passes on as mayWrap.
 */
#include "mevtool/timing/ScriptTimeline.h"

#include <limits>
#include <string>
#include <utility>

#include "mevtool/ToolError.h"

namespace {
constexpr std::int64_t kLowestTime = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHighestTime = std::numeric_limits<std::int32_t>::max();

// The pause taken as a signed step, so a time below its predecessor's steps back.
std::int64_t SignedStep(std::uint32_t pause) {
    return IsEndlessPause(pause) ? static_cast<std::int64_t>(pause) - (std::int64_t{1} << 32)
                                 : static_cast<std::int64_t>(pause);
}
}  // namespace

// Index 0 has no predecessor: index - 1 would wrap to a huge subscript.
std::uint32_t PauseBefore(const MouseScript& script, std::size_t index) {
    return PauseBetween(script[index - 1].time, script[index].time);
}

bool CrossesTimeWrap(const MouseScript& script) {
    for (std::size_t i = 1; i < script.size(); ++i) {
        const std::int64_t raw = std::int64_t{script[i].time} - script[i - 1].time;
        // Without a wrap the plain difference equals the signed step; 2147483647 then -2147483648
        // gives -4294967295 against a step of 1.
        if (raw != SignedStep(PauseBefore(script, i))) return true;
    }
    return false;
}

TimelineBuilder::TimelineBuilder(std::int32_t start, bool mayWrap, std::string what)
    : m_unwrapped(start), m_mayWrap(mayWrap), m_what(std::move(what)) {}

std::int32_t TimelineBuilder::Next(std::uint32_t pause, std::size_t eventNumber) {
    // The sum stays unwrapped, so the range test and the message see the full time.
    m_unwrapped += SignedStep(pause);
    if (!m_mayWrap && (m_unwrapped > kHighestTime || m_unwrapped < kLowestTime)) {
        throw ToolError(m_what + ", event " +
                        std::to_string(eventNumber) + ": the new time " +
                        std::to_string(m_unwrapped) +
                        " is outside the times a .mev file holds (-2147483648 to 2147483647)");
    }
    // Modulo 2^32, as playback reads it; only reached past the range when the input
    // already crossed the wrap.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(m_unwrapped) & 0xFFFFFFFFu));
}
