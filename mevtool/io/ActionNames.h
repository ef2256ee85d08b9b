#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/MouseEvent.h"

// The names the text, CSV and JSON forms give the five actions playback knows:
// move, left-down, left-up, right-down, right-up. Other values are written as numbers.

struct NamedAction {
    std::int32_t action;
    std::string_view name;
};

// The commonest first, as readers try the names in this order.
inline constexpr NamedAction kActionNames[] = {
    {MouseAction::Move, "move"},          {MouseAction::LeftDown, "left-down"},
    {MouseAction::LeftUp, "left-up"},     {MouseAction::RightDown, "right-down"},
    {MouseAction::RightUp, "right-up"},
};

// The name of `action`, or empty when it has none.
std::string_view ActionName(std::int32_t action);

// The action a name stands for, or nothing when it is not one of the five.
std::optional<std::int32_t> ActionFromName(std::string_view name);

// The action whose name begins at `p`, and the name's length; nothing when none of the
// five begins there. What follows the name is the caller's to check (no name begins
// another). Inline, as the import asks it for nearly every line it reads.
inline std::optional<std::int32_t> ActionNamedAt(const char* p, const char* end, std::size_t& length) {
    const auto room = static_cast<std::size_t>(end - p);
    for (const NamedAction& entry : kActionNames) {
        if (room >= entry.name.size() && entry.name.compare(0, entry.name.size(), p, entry.name.size()) == 0) {
            length = entry.name.size();
            return entry.action;
        }
    }
    return std::nullopt;
}
