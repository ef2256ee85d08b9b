/*
 * Turns low-level hook calls into recorded mouse events, timed on one steady clock, and picks out
 * the Esc press.
 */
#include "recorder/RecordedInput.h"

#include <chrono>

#include "recorder/EventTime.h"
#include "recorder/RecordedMouseAction.h"
#include "recorder/StopKey.h"

std::int64_t RecordingClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MouseEvent RecordedEvent(POINT pt, std::int32_t action, std::int64_t startNs) {
    // A start 2,500,000 ns before this clock reading gives time 2.
    return MouseEvent{EventTimeMs(RecordingClockNs(), startNs), pt.x, pt.y, action};
}

std::optional<MouseEvent> MouseHookEvent(int nCode, WPARAM wParam, LPARAM lParam, std::int64_t startNs) {
    const auto action = RecordedMouseAction(nCode, wParam, lParam != 0);
    if (!action) return std::nullopt;
    // An action is returned only when lParam is non-zero, so the pointer can be read.
    return RecordedEvent(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt, *action, startNs);
}

bool IsStopKeyCall(int nCode, WPARAM wParam, LPARAM lParam) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // vkCode is read before nCode is checked, so the null test comes first.
    return key != nullptr && IsStopKeyPress(nCode, wParam, key->vkCode);
}
