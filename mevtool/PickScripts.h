#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/MouseEvent.h"

// A list of script numbers counted from 1: items separated by commas, each a number or a
// range "A-B". A range may run downwards ("4-2" is 4,3,2), and a number may come more than
// once, so a script can be repeated. Spaces around items are allowed. Returns the
// 0-based indices in the order given; a malformed list or a number outside 1..scriptCount
// is a ToolError saying which item is wrong.
std::vector<std::size_t> ParseScriptNumbers(const std::string& list, std::size_t scriptCount);

// The scripts `list` names, in its order.
ScriptList PickScripts(const ScriptList& scripts, const std::string& list);
