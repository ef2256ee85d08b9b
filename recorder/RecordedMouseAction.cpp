#include "recorder/RecordedMouseAction.h"

#include "model/MouseEvent.h"
#include "recorder/HookValues.h"

std::optional<std::int32_t> RecordedMouseAction(int nCode, std::uintptr_t message, bool hasData) {
    if (nCode != HookValues::kHcAction || !hasData) return std::nullopt;
    // Moves are recorded as 0, not as the move flag; buttons as their mouse_event flags.
    switch (message) {
        case HookValues::kWmMouseMove: return MouseAction::Move;
        case HookValues::kWmLButtonDown: return MouseAction::LeftDown;
        case HookValues::kWmLButtonUp: return MouseAction::LeftUp;
        case HookValues::kWmRButtonDown: return MouseAction::RightDown;
        case HookValues::kWmRButtonUp: return MouseAction::RightUp;
        default: return std::nullopt;
    }
}
