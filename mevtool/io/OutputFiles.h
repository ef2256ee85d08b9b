#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/Archive.h"
#include "model/MouseEvent.h"

namespace CLI {
class Option;
}

struct VerbContext;

// The writing every verb shares. Failures throw ToolError naming the file; "-" names
// standard output.

// The output of a verb: -o/--output (standard output when not given or "-") and --in-place.
struct OutputTarget {
    std::string path;
    bool inPlace = false;
    CLI::Option* option = nullptr;
};

// True when the output goes to standard output: no -o, "-", or a path naming it. An empty
// -o (an unset variable, most likely) is a ToolError rather than standard output.
bool WritesStandardOutput(const VerbContext& context, const OutputTarget& target);

// What an output holds: a .mev is refused at a terminal; an executable one is a script
// whose first line is "#!", so a new file gets the run bit.
enum class OutputKind { Text, Executable, Mev };

// Writes the output. To standard output, straight to the stream. To a file, the way Save
// writes (a new file beside it, renamed over it once complete), refusing to replace any of
// `inputs` unless --in-place was given. `write` returns false when the sink failed.
void WriteOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                 OutputKind kind, const std::function<bool(ByteSink&)>& write);
void WriteMevOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                    const ScriptList& scripts);
void WriteTextOutput(VerbContext& context, const OutputTarget& target, const std::vector<std::string>& inputs,
                     const std::string& text);
