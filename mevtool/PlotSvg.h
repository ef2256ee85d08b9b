#pragma once

#include <string>

#include "model/MouseEvent.h"

// An SVG picture of one script, for a browser: above, the cursor's path in screen pixels
// (y down, as on the screen) with each press and release marked, a legend and axes; below,
// a timeline of the pauses, one stem per event at its time since the first event, as tall
// as the pause before it. `title` heads the picture. Times are read as playback reads them;
// a time below its predecessor's (playback would wait until Esc) is drawn as a red line.
std::string PlotSvg(const MouseScript& script, const std::string& title);
