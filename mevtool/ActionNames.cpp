#include "mevtool/ActionNames.h"

#include "model/MouseEvent.h"

namespace {

struct NamedAction {
    std::int32_t action;
    std::string_view name;
};

constexpr NamedAction kNames[] = {
    {MouseAction::Move, "move"},          {MouseAction::LeftDown, "left-down"},
    {MouseAction::LeftUp, "left-up"},     {MouseAction::RightDown, "right-down"},
    {MouseAction::RightUp, "right-up"},
};

}  // namespace

std::string_view ActionName(std::int32_t action) {
    for (const NamedAction& entry : kNames) {
        if (entry.action == action) return entry.name;
    }
    return {};
}

std::optional<std::int32_t> ActionFromName(std::string_view name) {
    for (const NamedAction& entry : kNames) {
        if (entry.name == name) return entry.action;
    }
    return std::nullopt;
}
