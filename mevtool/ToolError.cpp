/*
 * Builds the line shown for a failure, adding the verb and file name that its message lacks.
 */
#include "mevtool/ToolError.h"

std::string MessageLine(const std::string& verb, const ToolError& error) {
    if (error.IsPlaced()) return error.what();
    std::string line = verb.empty() ? "mevtool: " : "mevtool " + verb + ": ";
    if (!error.File().empty()) line += error.File() + ": ";
    return line + error.what();
}
