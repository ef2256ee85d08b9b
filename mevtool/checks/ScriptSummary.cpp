/*
 * Goes through a script once, counting actions and gathering the bounds of the positions and the
 * pauses between neighbouring events. An empty script keeps the defaults.
 */
#include "mevtool/checks/ScriptSummary.h"

#include <algorithm>

#include "model/Pauses.h"
#include "player/ReplayEvents.h"

ScriptSummary SummariseScript(const MouseScript& script) {
    ScriptSummary summary;
    summary.events = script.size();
    for (std::size_t i = 0; i < script.size(); ++i) {
        const MouseEvent& event = script[i];
        if (event.action == MouseAction::LeftDown) {
            ++summary.leftClicks;
        } else if (event.action == MouseAction::RightDown) {
            ++summary.rightClicks;
        } else if (!IsButtonAction(event.action)) {
            ++summary.moves;
        }
        // The bounds start from the first event and not from zero, or a script between x 300 and
        // 500 would show 0 as its lowest x.
        if (i == 0) {
            summary.minX = summary.maxX = event.x;
            summary.minY = summary.maxY = event.y;
            continue;
        }
        summary.minX = std::min(summary.minX, event.x);
        summary.maxX = std::max(summary.maxX, event.x);
        summary.minY = std::min(summary.minY, event.y);
        summary.maxY = std::max(summary.maxY, event.y);
        const std::uint32_t delay = PauseBetween(script[i - 1].time, event.time);
        if (IsEndlessPause(delay)) {
            summary.waitsUntilEsc = true;
            continue;
        }
        summary.duration += delay;
        // The second test records the first pause even when it is 0 ms. Of equal pauses the
        // earliest stays, as a later one must be longer.
        if (delay > summary.longestPause || summary.longestPauseBefore == 0) {
            summary.longestPause = delay;
            summary.longestPauseBefore = i + 1;
        }
    }
    return summary;
}
