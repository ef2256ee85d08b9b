#pragma once

#include <string>

// The X display a play or a recording runs on, as DISPLAY names it, for the connections and the
// messages; ToolError "no display: DISPLAY is not set" (status 2) before anything is opened.
std::string RequiredDisplayName();
