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

    // The file's bytes; a read that fails throws ToolError with the system's reason.
    ByteSource& Source() { return m_reporting; }
    const std::string& Path() const { return m_path; }

private:
    class ReportingSource : public ByteSource {
    public:
        explicit ReportingSource(InputFile& file) : m_file(file) {}
        bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override;

    private:
        InputFile& m_file;
    };

    std::string m_path;
    std::FILE* m_file;
    StdioByteSource m_source;
    ReportingSource m_reporting{*this};
};

// The whole of `source` as a string; ToolError naming `fileName` on a read error.
std::string ReadWholeSource(ByteSource& source, const std::string& fileName);

// A .mev file as far as it could be read: the scripts Load would keep, how the reading
// ended and how many bytes the file held.
struct MevFileContents {
    ScriptList scripts;
    MevLoadResult result = MevLoadResult::Ok;
    std::uint64_t byteCount = 0;
};

// Reads a .mev file, complete or cut short; ToolError only when it cannot be opened or read.
MevFileContents ReadMevFile(const std::string& path);

// Where the data of a truncated file stops, from its size and the format's layout:
// `script` is the first incomplete one (0 when even the number of scripts is cut), `event`
// the event cut short in it (0 when its number of events is cut). Numbers count from 1.
struct TruncationPlace {
    std::size_t script = 0;
    std::uint64_t event = 0;
};
TruncationPlace PlaceOfTruncation(const MevFileContents& contents);

// The same in words: "script 3 ends early, in its event 2".
std::string DescribeTruncation(const MevFileContents& contents);

// The scripts of a complete .mev file; ToolError when it cannot be read or ends early.
ScriptList ReadCompleteMev(const std::string& path);

// The output file of a verb: -o/--output and --in-place.
struct OutputTarget {
    std::string path;
    bool inPlace = false;
};

// Adds --script N, a script number from 1, to `verb`; 0 is left in `number` when not given.
void AddScriptOption(CLI::App& verb, std::size_t& number, const std::string& help);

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
