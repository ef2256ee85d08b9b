#pragma once

#include "model/MouseEvent.h"

// Appends the next script of a list being read, with room for as many events as the one
// before it: the scripts of one file tend to be alike, and a script that fits its room is
// never copied while it grows. The script before gives back the room it left mostly unused,
// so one long script does not make every later one hold its size.
void StartScript(ScriptList& scripts);
