#pragma once

#include <string>
#include <vector>

#include "mevtool/io/NumberedScripts.h"
#include "model/Archive.h"
#include "model/MouseEvent.h"

// The plain text form, one line each:
//   script 2                a script, by its number; the events below it are its own
//   120 -35 400 left-down   an event: time in ms, x, y, action (a name, or any value as
//                           its number)
// Blank lines and lines starting with '#' are skipped. Events before the first script
// line belong to a first script. Fields are separated by spaces or tabs.

// Writes `scripts` as text. False when the sink failed.
bool WriteTextForm(const std::vector<NumberedScript>& scripts, ByteSink& sink);

// Reads the text form. A malformed line throws ToolError "FILE:LINE:COLUMN: expected ...".
// Script numbers must increase from one script line to the next; they need not be
// consecutive (a single exported script keeps its number), and each starts a new script.
ScriptList ReadTextForm(ByteSource& source, const std::string& fileName);
