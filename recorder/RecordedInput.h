#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "model/MouseEvent.h"

// What the low-level hooks of a recording make of their calls, shared by Pelagon's dialog and
// `mevtool.exe record` so both record by the same rules and the same clock.

// The monotonic clock a recording is timed with, in nanoseconds.
std::int64_t RecordingClockNs();

// The event the mouse hook reports now at `pt`, timed from `startNs` on the recording clock.
MouseEvent RecordedEvent(POINT pt, std::int32_t action, std::int64_t startNs);

// The event a WH_MOUSE_LL call records, or nothing for a call that records none.
std::optional<MouseEvent> MouseHookEvent(int nCode, WPARAM wParam, LPARAM lParam, std::int64_t startNs);

// True for the WH_KEYBOARD_LL call of an Esc press, which ends a recording and is swallowed.
bool IsStopKeyCall(int nCode, WPARAM wParam, LPARAM lParam);
