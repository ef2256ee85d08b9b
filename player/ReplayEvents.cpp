#include "player/ReplayEvents.h"

#include "model/Pauses.h"

namespace {
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
}

bool IsButtonAction(std::int32_t action) {
    // Bits 2, 4, 8 and 16 of the mask: the left and right button flags. The bound test
    // comes first so the shift never exceeds the word.
    const std::uint32_t value = static_cast<std::uint32_t>(action);
    return value <= 16 && ((0x10114u >> value) & 1u) != 0;
}

void ReplayEvents(const MouseScript& events, std::int64_t& lastTick, ReplayEnvironment& env) {
    for (std::size_t i = 0;; ++i) {
        // The selected modes play the dialog's buffer in place, so its length is read
        // again for every event.
        if (i >= events.size()) return;
        if (!env.Playing()) return;

        // A copy, because the environment's calls may change the sequence under us.
        const MouseEvent event = events[i];
        // A time below its predecessor's gives a pause near 2^32 ms, 49 days, and the pass
        // waits until it is stopped.
        const std::int64_t delay =
            i > 0 ? static_cast<std::int64_t>(PauseBetween(events[i - 1].time, event.time)) * kNanosecondsPerMillisecond
                  : 0;

        // The delay counts from the instant the previous event was released, so lateness is
        // not caught up.
        const std::int64_t due = lastTick + delay;
        std::int64_t now = env.Now();
        while (now < due) {
            if (!env.Playing()) return;
            // One wait for the rest of the delay; only an early end comes round again.
            env.Wait(due);
            now = env.Now();
        }
        if (!env.Playing()) return;

        env.PlaceCursor(event.x, event.y);
        if (IsButtonAction(event.action)) env.InjectButton(event.action);
        lastTick = now;
    }
}
