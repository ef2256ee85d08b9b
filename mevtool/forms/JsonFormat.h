#pragma once

#include <string>
#include <vector>

#include "mevtool/io/NumberedScripts.h"
#include "model/Archive.h"
#include "model/MouseEvent.h"

// The JSON form: a list of scripts, each a list of events with named fields,
//   [[{"time": 0, "x": 100, "y": 200, "action": "move"}, ...], []]
// The action is one of the five names, or any other value as its number. A script's
// number is its place in the list.

// Writes `scripts` as JSON, one event to a line. False when the sink failed.
bool WriteJsonForm(const std::vector<NumberedScript>& scripts, ByteSink& sink);

// Reads the JSON form with nlohmann-json's event parser, so no document tree is built.
// Every field must be there once, and no other. Malformed input throws ToolError
// "FILE:LINE:COLUMN: expected ...".
ScriptList ReadJsonForm(ByteSource& source, const std::string& fileName);
