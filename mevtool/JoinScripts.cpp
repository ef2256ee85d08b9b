#include "mevtool/JoinScripts.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "mevtool/ScriptTimeline.h"
#include "mevtool/ToolError.h"
#include "model/Pauses.h"

ScriptList JoinScripts(const ScriptList& scripts, std::uint32_t pause) {
    if (IsEndlessPause(pause)) {
        throw ToolError("--pause " + std::to_string(pause) + ": a pause is at most 2147483647 ms");
    }
    bool mayWrap = false;
    std::size_t total = 0;
    for (const MouseScript& script : scripts) {
        mayWrap = mayWrap || CrossesTimeWrap(script);
        total += script.size();
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw ToolError("the joined script would hold more events than a .mev file can count");
    }

    MouseScript joined;
    joined.reserve(total);
    std::optional<TimelineBuilder> times;
    for (const MouseScript& script : scripts) {
        for (std::size_t i = 0; i < script.size(); ++i) {
            MouseEvent event = script[i];
            // The very first event keeps its own time, so empty scripts before it add no pause.
            if (!times) {
                times.emplace(event.time, mayWrap, "the joined script");
            } else {
                // With a pause of 100, a script ending at 500 is followed by an event at 600.
                event.time = times->Next(i == 0 ? pause : PauseBefore(script, i), joined.size() + 1);
            }
            joined.push_back(event);
        }
    }
    return ScriptList{joined};
}
