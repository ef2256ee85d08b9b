// The hook decisions and the recorded actions copy Win32's numbers so that the portable core
// needs no Windows include; here, where <windows.h> is at hand, each copy is held to its
// original, so a wrong one stops the build instead of recording or injecting the wrong thing.
#include <windows.h>

#include "model/MouseEvent.h"
#include "recorder/HookValues.h"

static_assert(HookValues::kHcAction == HC_ACTION, "HC_ACTION");
static_assert(HookValues::kWmKeyDown == WM_KEYDOWN, "WM_KEYDOWN");
static_assert(HookValues::kWmSysKeyDown == WM_SYSKEYDOWN, "WM_SYSKEYDOWN");
static_assert(HookValues::kWmMouseMove == WM_MOUSEMOVE, "WM_MOUSEMOVE");
static_assert(HookValues::kWmLButtonDown == WM_LBUTTONDOWN, "WM_LBUTTONDOWN");
static_assert(HookValues::kWmLButtonUp == WM_LBUTTONUP, "WM_LBUTTONUP");
static_assert(HookValues::kWmRButtonDown == WM_RBUTTONDOWN, "WM_RBUTTONDOWN");
static_assert(HookValues::kWmRButtonUp == WM_RBUTTONUP, "WM_RBUTTONUP");
static_assert(HookValues::kVkEscape == VK_ESCAPE, "VK_ESCAPE");

// Playback hands a recorded action to mouse_event as it stands.
static_assert(MouseAction::LeftDown == MOUSEEVENTF_LEFTDOWN, "MOUSEEVENTF_LEFTDOWN");
static_assert(MouseAction::LeftUp == MOUSEEVENTF_LEFTUP, "MOUSEEVENTF_LEFTUP");
static_assert(MouseAction::RightDown == MOUSEEVENTF_RIGHTDOWN, "MOUSEEVENTF_RIGHTDOWN");
static_assert(MouseAction::RightUp == MOUSEEVENTF_RIGHTUP, "MOUSEEVENTF_RIGHTUP");
