#include "mevtool/ActionNames.h"

#include <algorithm>

#include "model/MouseEvent.h"

namespace {

struct NamedAction {
    std::int32_t action;
    std::string_view name;
};

constexpr NamedAction kNames[] = {
    {MouseAction::Move, kMoveName},          {MouseAction::LeftDown, "left-down"},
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

std::optional<std::int32_t> ActionNamedAt(const char* p, const char* end, std::size_t& length) {
    const auto room = static_cast<std::size_t>(end - p);
    for (const NamedAction& entry : kNames) {
        if (room >= entry.name.size() && std::equal(entry.name.begin(), entry.name.end(), p)) {
            length = entry.name.size();
            return entry.action;
        }
    }
    return std::nullopt;
}
