#include "model/ScriptList.h"

std::optional<std::size_t> ScriptIndexFromSelection(int selection, std::size_t count) {
    // LB_ERR (-1), like any negative value, becomes a huge index and fails the bound.
    const auto index = static_cast<std::size_t>(selection);
    if (index >= count) {
        return std::nullopt;
    }
    return index;
}

bool EraseScriptAt(ScriptList& scripts, std::size_t index) {
    if (index >= scripts.size()) {
        return false;
    }
    scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::wstring ScriptRowLabel(std::size_t index) {
    return L"Mouse Set " + std::to_wstring(index + 1);
}
