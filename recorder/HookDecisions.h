#pragma once

#include <cstdint>
#include <optional>

// Decisions of the low-level hook procedures, kept free of the platform so they can
// be tested directly. Message and key values are the Win32 ones.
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

// The action to record for a mouse hook call, or nothing when the call records no
// event (not HC_ACTION, no hook data, or a message other than the five recorded).
std::optional<std::int32_t> RecordedMouseAction(int nCode, std::uintptr_t message, bool hasData);

// A key press of Esc (with or without Alt, Ctrl or Shift) stops the activity and is
// swallowed; everything else, key releases included, is passed on.
bool IsStopKeyPress(int nCode, std::uintptr_t message, std::uint32_t vkCode);
