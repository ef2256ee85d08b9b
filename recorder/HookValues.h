#pragma once

#include <cstdint>

// The Win32 numbers the low-level hooks' decisions read, copied so that those decisions stay
// free of the platform and are tested directly; HookValuesWindows.cpp holds each to <windows.h>.
namespace HookValues {
constexpr int kHcAction = 0;
constexpr std::uintptr_t kWmKeyDown = 0x0100;
constexpr std::uintptr_t kWmSysKeyDown = 0x0104;
constexpr std::uintptr_t kWmMouseMove = 0x0200;
constexpr std::uintptr_t kWmLButtonDown = 0x0201;
constexpr std::uintptr_t kWmLButtonUp = 0x0202;
constexpr std::uintptr_t kWmRButtonDown = 0x0204;
constexpr std::uintptr_t kWmRButtonUp = 0x0205;
constexpr std::uint32_t kVkEscape = 0x1B;
}  // namespace HookValues
