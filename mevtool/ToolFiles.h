#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/Archive.h"
#include "model/MevFormat.h"
#include "model/MouseEvent.h"
#include "model/StdioBytes.h"

namespace CLI {
class App;
}

// The reading and writing every verb shares. Failures throw ToolError with a message
// naming the file.

// An input file opened by its UTF-8 path, closed when this goes.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    ByteSource& Source() { return m_source; }
    const std::string& Path() const { return m_path; }
    // The ToolError for a read that failed, with the system's reason.
    [[noreturn]] void ThrowReadError() const;

private:
    std::string m_path;
    std::FILE* m_file;
    StdioByteSource m_source;
};

// A .mev file as far as it could be read: the scripts Load would keep, how the reading
// ended and how many bytes the file held.
struct MevFileContents {
    ScriptList scripts;
    MevLoadResult result = MevLoadResult::Ok;
    std::uint64_t byteCount = 0;
};

// Reads a .mev file, complete or cut short; ToolError only when it cannot be opened or read.
MevFileContents ReadMevFile(const std::string& path);

// Where the data of a truncated file stops, in words: "script 3 ends after 2 of its events".
std::string DescribeTruncation(const MevFileContents& contents);

// The scripts of a complete .mev file; ToolError when it cannot be read or ends early.
ScriptList ReadCompleteMev(const std::string& path);

// The output file of a verb: -o/--output and --in-place.
struct OutputTarget {
    std::string path;
    bool inPlace = false;
};

// Adds the required -o,--output option (its help says `what` is written) and --in-place.
void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what);

// Writes the output the way Save writes (a new file beside it, renamed over it once
// complete), refusing to replace any of `inputs` unless --in-place was given. `write`
// returns false when the sink failed.
void WriteOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                 const std::function<bool(ByteSink&)>& write);
void WriteMevOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                    const ScriptList& scripts);
void WriteTextOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                     const std::string& text);
