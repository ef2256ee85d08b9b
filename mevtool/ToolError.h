#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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

// How `error` is shown on standard error by `verb` (none for the program's own options):
// "FILE:LINE:COL: text" as it is, else "mevtool check: a.mev: text" or "mevtool check: text".
std::string MessageLine(const std::string& verb, const ToolError& error);

// Runs `work` on what was read from the input `inputName` and returns what it returns. A
// ToolError it throws that names no file and no place is about that input and gets its
// name; one that names them already keeps them, so a message about another file is never
// put on the input.
template <typename Work>
auto AboutInput(const std::string& inputName, Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const ToolError& error) {
        if (!error.File().empty() || error.IsPlaced()) throw;
        throw ToolError(inputName, error.what());
    }
}

// Standard output could not take the result; the entry point knows why.
class StandardOutputFailed : public std::runtime_error {
public:
    StandardOutputFailed() : std::runtime_error("cannot write standard output") {}
};
