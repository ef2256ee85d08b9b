#include "mevtool/timing/Retime.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "mevtool/ToolError.h"
#include "mevtool/timing/ScriptTimeline.h"
#include "model/Pauses.h"

namespace {
constexpr std::uint32_t kLongestPause = kFirstEndlessPause - 1;
// Past about 35 years of recorded time the exact fraction could overflow 64 bits.
constexpr std::uint64_t kLongestScaledSpan = std::uint64_t{1} << 40;

std::string Where(std::size_t script, std::size_t event) {
    return "script " + std::to_string(script) + ", event " + std::to_string(event);
}

// round(elapsed / F) = round(elapsed * den / num), a half rounding up.
std::uint64_t Scale(std::uint64_t elapsed, const SpeedFactor& speed) {
    return (2 * elapsed * speed.denominator + speed.numerator) / (2 * speed.numerator);
}

MouseScript RetimeScript(const MouseScript& input, const RetimeOptions& options,
                         std::size_t scriptNumber) {
    if (input.size() < 2) return input;

    // Endless pauses stay marked as such through the speed step: they have no length. A
    // pause the speed makes too long for the format may still be bounded back within it, so
    // the limit is checked once both steps are done.
    std::vector<std::uint64_t> pauses(input.size(), 0);
    std::vector<bool> endless(input.size(), false);
    std::uint64_t elapsed = 0;
    std::uint64_t scaledBefore = 0;
    for (std::size_t i = 1; i < input.size(); ++i) {
        const std::uint32_t pause = PauseBefore(input, i);
        if (IsEndlessPause(pause)) {
            endless[i] = true;
            continue;
        }
        if (!options.speed) {
            pauses[i] = pause;
            continue;
        }
        elapsed += pause;
        if (elapsed > kLongestScaledSpan) {
            throw ToolError(Where(scriptNumber, i + 1) + ": the script is too long to retime");
        }
        const std::uint64_t scaled = Scale(elapsed, *options.speed);
        pauses[i] = scaled - scaledBefore;
        scaledBefore = scaled;
    }

    for (std::size_t i = 1; i < input.size(); ++i) {
        if (endless[i]) {
            if (!options.maxPause) {
                throw ToolError(Where(scriptNumber, i + 1) +
                                ": its time is below its predecessor's, so playback would "
                                "wait until Esc and there is no pause to retime; "
                                "--max-pause shortens it");
            }
            pauses[i] = *options.maxPause;
            continue;
        }
        if (options.maxPause) pauses[i] = std::min<std::uint64_t>(pauses[i], *options.maxPause);
        if (options.minPause) pauses[i] = std::max<std::uint64_t>(pauses[i], *options.minPause);
        if (pauses[i] > kLongestPause) {
            throw ToolError(Where(scriptNumber, i + 1) + ": the new pause of " +
                            std::to_string(pauses[i]) + " ms is longer than a .mev time can hold");
        }
    }

    MouseScript output = input;
    TimelineBuilder times(input.front().time, CrossesTimeWrap(input),
                          "script " + std::to_string(scriptNumber));
    for (std::size_t i = 1; i < input.size(); ++i) {
        output[i].time = times.Next(static_cast<std::uint32_t>(pauses[i]), i + 1);
    }
    return output;
}
}  // namespace

ScriptList Retime(const ScriptList& scripts, const RetimeOptions& options) {
    if (options.maxPause && options.minPause && *options.minPause > *options.maxPause) {
        throw ToolError("--min-pause " + std::to_string(*options.minPause) +
                        " is longer than --max-pause " + std::to_string(*options.maxPause));
    }
    ScriptList result;
    result.reserve(scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        result.push_back(RetimeScript(scripts[i], options, i + 1));
    }
    return result;
}
