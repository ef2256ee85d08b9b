#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/MouseEvent.h"

struct ScreenOffset {
    std::int32_t dx;
    std::int32_t dy;
};

// From one screen size to another, each side from 1 to 1000000 pixels.
struct ScreenScale {
    std::int64_t fromWidth;
    std::int64_t fromHeight;
    std::int64_t toWidth;
    std::int64_t toHeight;
};

// "DX,DY", each a whole number that may be negative: "-1920,0".
ScreenOffset ParseOffset(const std::string& text);
// "WxH:WxH": "1920x1080:1280x720".
ScreenScale ParseScale(const std::string& text);

struct MoveOptions {
    std::optional<ScreenOffset> offset;
    std::optional<ScreenScale> scale;
};

// Every event of every script, whatever its action. The scale comes first and the offset
// after it, so the offset is in the new screen's pixels. Scaling rounds to the nearest
// pixel, a half away from zero, so a position and its mirror image across 0 stay mirrored.
// A coordinate that would leave the 32-bit range is a ToolError.
ScriptList MoveScripts(const ScriptList& scripts, const MoveOptions& options);
