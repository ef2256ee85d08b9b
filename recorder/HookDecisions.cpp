#include "recorder/HookDecisions.h"

std::optional<std::int32_t> RecordedMouseAction(int nCode, std::uintptr_t message, bool hasData) {
    if (nCode != HookValues::kHcAction || !hasData) return std::nullopt;
    // Moves are recorded as 0, not as the move flag; buttons as their mouse_event flags.
    switch (message) {
        case HookValues::kWmMouseMove: return 0;
        case HookValues::kWmLButtonDown: return 0x0002;
        case HookValues::kWmLButtonUp: return 0x0004;
        case HookValues::kWmRButtonDown: return 0x0008;
        case HookValues::kWmRButtonUp: return 0x0010;
        default: return std::nullopt;
    }
}

bool IsStopKeyPress(int nCode, std::uintptr_t message, std::uint32_t vkCode) {
    // WM_SYSKEYDOWN is what Esc gives while Alt is held.
    return nCode == HookValues::kHcAction &&
           (message == HookValues::kWmKeyDown || message == HookValues::kWmSysKeyDown) &&
           vkCode == HookValues::kVkEscape;
}
