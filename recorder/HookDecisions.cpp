#include "recorder/HookDecisions.h"

#include "model/MouseEvent.h"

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

bool IsStopKeyPress(int nCode, std::uintptr_t message, std::uint32_t vkCode) {
    // WM_SYSKEYDOWN is what Esc gives while Alt is held.
    return nCode == HookValues::kHcAction &&
           (message == HookValues::kWmKeyDown || message == HookValues::kWmSysKeyDown) &&
           vkCode == HookValues::kVkEscape;
}
