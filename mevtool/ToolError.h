#pragma once

#include <stdexcept>
#include <string>

// A failure the user has to mend: bad usage, unreadable or malformed input, a failed write.
// The command reports its message on standard error and exits with status 2, in one of
// three shapes: "FILE:LINE:COL: text" for a place in a text file (`Placed`), else
// "mevtool VERB: FILE: text" for a file, or "mevtool VERB: text".
class ToolError : public std::runtime_error {
public:
    // About the command as a whole.
    explicit ToolError(const std::string& text) : std::runtime_error(text) {}
    // About one file, named by `file` ("standard input" for -).
    ToolError(std::string file, const std::string& text)
        : std::runtime_error(text), m_file(std::move(file)) {}

    // A message that already starts with its place, "FILE:LINE:COL: ".
    static ToolError Placed(const std::string& placedText) {
        ToolError error(placedText);
        error.m_placed = true;
        return error;
    }

    const std::string& File() const { return m_file; }
    bool IsPlaced() const { return m_placed; }

private:
    std::string m_file;
    bool m_placed = false;
};

// Standard output could not take the result; the entry point knows why.
class StandardOutputFailed : public std::runtime_error {
public:
    StandardOutputFailed() : std::runtime_error("cannot write standard output") {}
};
