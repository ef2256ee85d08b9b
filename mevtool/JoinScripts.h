#pragma once

#include <cstdint>

#include "model/MouseEvent.h"

// All scripts chained into one, in their order: each next script's first event comes
// `pause` ms (at most 2147483647) after the previous script's last event, and the pauses
// inside each script stay as they were, a time below its predecessor's included. Empty
// scripts add nothing; the result always holds exactly one script, empty when no script
// had events. A time that would leave the 32-bit range is a ToolError.
ScriptList JoinScripts(const ScriptList& scripts, std::uint32_t pause);
