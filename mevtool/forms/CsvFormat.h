#pragma once

#include <string>
#include <vector>

#include "mevtool/io/NumberedScripts.h"
#include "model/Archive.h"
#include "model/MouseEvent.h"

// The CSV form, for spreadsheets and data-analysis libraries: the header row
//   script,time,x,y,action
// then one row per event with its script's number, e.g. "2,120,-35,400,left-down". A script
// without events has one row with its number and the four event fields empty: "3,,,,".
// Rows of one script stay together; script numbers increase from one script to the next.

// Writes `scripts` as CSV. False when the sink failed.
bool WriteCsvForm(const std::vector<NumberedScript>& scripts, ByteSink& sink);

// Reads the CSV form. Fields may be quoted; blanks around a field and blank lines are
// ignored. A malformed row throws ToolError "FILE:LINE:COLUMN: expected ...".
ScriptList ReadCsvForm(ByteSource& source, const std::string& fileName);
