#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mevtool/io/InputFiles.h"
#include "model/MouseEvent.h"

// What `check` reports: the things that make a playback go wrong, each at its script and
// event (numbers from 1).
struct Finding {
    std::size_t script = 0;  // 0: about the file as a whole
    std::uint64_t event = 0;  // 0: about the script as a whole
    std::string text;
};

// The findings of one script, numbered `number`, as playback reads it:
// - a time whose unsigned 32-bit difference from the one before is 2^31 or more (playback
//   waits until Esc; a step across the 32-bit wrap is a short pause, not a finding),
// - an action value that only moves (not 0, 2, 4, 8 or 16),
// - a press not released before the script ends (the button stays held),
// - a release with no press before it,
// - a script that takes no time (TakesNoTime), which is refused in a loop or a repeat.
void FindScriptProblems(const MouseScript& script, std::size_t number, std::vector<Finding>& findings);

// The findings of every complete script, then the data's early end if it has one.
std::vector<Finding> FindProblems(const MevFileContents& contents);

// "FILE: script 2, event 5: text".
std::string FormatFinding(const std::string& fileName, const Finding& finding);

// Prints each finding on a line of its own, then how many there were. Returns the exit
// status: 1 when there is any, else 0.
int PrintFindings(const std::string& fileName, const MevFileContents& contents, std::ostream& out);
