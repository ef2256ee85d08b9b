#include "mevtool/io/ActionNames.h"

std::string_view ActionName(std::int32_t action) {
    for (const NamedAction& entry : kActionNames) {
        if (entry.action == action) return entry.name;
    }
    return {};
}

std::optional<std::int32_t> ActionFromName(std::string_view name) {
    for (const NamedAction& entry : kActionNames) {
        if (entry.name == name) return entry.action;
    }
    return std::nullopt;
}
