#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/MouseEvent.h"

// A list-box selection (LB_ERR is -1) taken as an unsigned index; nothing when it
// does not name an entry of a list of `count` scripts.
std::optional<std::size_t> ScriptIndexFromSelection(int selection, std::size_t count);

// Removes entry `index`; an index past the end changes nothing. True when removed.
bool EraseScriptAt(ScriptList& scripts, std::size_t index);

// The text of row `index` (0-based) of the script list: "Mouse Set 1" for row 0.
std::wstring ScriptRowLabel(std::size_t index);
