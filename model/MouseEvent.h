#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One recorded event. The field order and sizes are also the on-disk record of a
// .mev file, so the layout is pinned below.
struct MouseEvent {
    std::int32_t time;    // ms since the recording started
    std::int32_t x;       // screen coordinates, may be negative on multi-monitor desktops
    std::int32_t y;
    std::int32_t action;  // 0 = move, otherwise the mouse_event button flag
};

static_assert(sizeof(MouseEvent) == 16, "MouseEvent must be four packed 32-bit fields");
static_assert(offsetof(MouseEvent, time) == 0, "time comes first");
static_assert(offsetof(MouseEvent, x) == 4, "x comes second");
static_assert(offsetof(MouseEvent, y) == 8, "y comes third");
static_assert(offsetof(MouseEvent, action) == 12, "action comes last");

inline bool operator==(const MouseEvent& a, const MouseEvent& b) {
    return a.time == b.time && a.x == b.x && a.y == b.y && a.action == b.action;
}
inline bool operator!=(const MouseEvent& a, const MouseEvent& b) { return !(a == b); }

// The values equal the mouse_event flags, so playback can hand them over unchanged.
namespace MouseAction {
constexpr std::int32_t Move = 0;
constexpr std::int32_t LeftDown = 0x0002;
constexpr std::int32_t LeftUp = 0x0004;
constexpr std::int32_t RightDown = 0x0008;
constexpr std::int32_t RightUp = 0x0010;
}  // namespace MouseAction

using MouseScript = std::vector<MouseEvent>;
using ScriptList = std::vector<MouseScript>;
