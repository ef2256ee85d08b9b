#pragma once

#include <string>

#include "model/MouseEvent.h"

// A recording cnee (xnee 3.19) wrote with --record --mouse, as one script: its pointer moves
// and the presses and releases of buttons 1 (left) and 3 (right), each time in ms after the
// first of them. Lines starting with '#', settings lines (starting with a letter) and blank
// lines are skipped. An event line is "KIND,TYPE,X,Y,BUTTON,KEYCODE,SCREEN,TIME,...": KIND 7
// an input device's event, 6 or 0 the core pointer's; TYPE 6 a move to X,Y, 4 a press and
// 5 a release of BUTTON. cnee writes each device event again as a core line, so where a
// file holds device lines only they are read; a file of core lines only is read from those.
// Other types and buttons (keys, the middle button, the wheel) are left out. A press or
// release takes the position of the move before it, 0,0 before any move. A malformed event
// line is a ToolError "FILE:LINE:COLUMN: what was expected".
ScriptList ImportCnee(const std::string& text, const std::string& fileName);
