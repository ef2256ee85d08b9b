#pragma once

#include <string>
#include <vector>

#include "mevtool/io/NumberedScripts.h"

// One script as an xdotool command file ("xdotool FILE" replays it): "mousemove X Y" where
// the cursor goes somewhere new, "mousedown 1"/"mouseup 1" for the left button and 3 for
// the right, and "sleep S.mmm" for each pause, exact to the ms, counted from the previous
// event as playback counts it. Exactly one script must be given. A time below its
// predecessor's (playback would wait until Esc) has no xdotool form and is a ToolError.
std::string ExportXdotool(const std::vector<NumberedScript>& scripts);
