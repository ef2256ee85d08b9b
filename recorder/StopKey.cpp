#include "recorder/StopKey.h"

#include "recorder/HookValues.h"

bool IsStopKeyPress(int nCode, std::uintptr_t message, std::uint32_t vkCode) {
    // WM_SYSKEYDOWN is what Esc gives while Alt is held.
    return nCode == HookValues::kHcAction &&
           (message == HookValues::kWmKeyDown || message == HookValues::kWmSysKeyDown) &&
           vkCode == HookValues::kVkEscape;
}
