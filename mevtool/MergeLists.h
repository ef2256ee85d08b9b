#pragma once

#include <vector>

#include "model/MouseEvent.h"

// The scripts of every list, one list after another, each in its own order.
ScriptList MergeLists(const std::vector<ScriptList>& lists);
