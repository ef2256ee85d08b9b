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
class Option;
}  // namespace CLI

struct VerbContext;

// The reading and writing every verb shares. Failures throw ToolError naming the file.
// "-" names standard input where a verb reads and standard output where it writes.

// The name messages give a path: "standard input" for "-".
std::string InputName(const std::string& path);

// An input file opened by its UTF-8 path, or standard input for "-"; a file it opened is
// closed when this goes.
class InputFile {
public:
    InputFile(VerbContext& context, const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's bytes; a read that fails throws ToolError with the system's reason.
    ByteSource& Source() { return m_reporting; }
    // The name for messages.
    const std::string& Name() const { return m_name; }

private:
    class ReportingSource : public ByteSource {
    public:
        explicit ReportingSource(InputFile& file) : m_file(file) {}
        bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override;

    private:
        InputFile& m_file;
    };

    std::string m_name;
    std::FILE* m_file;
    bool m_owned;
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

// Reads a .mev file, complete or cut short. ToolError when it cannot be opened or read,
// and when its bytes are plainly another kind of file ("ex.txt is not a .mev file (it
// reads as text; ...)"), never for a file Load accepts.
MevFileContents ReadMevFile(VerbContext& context, const std::string& path);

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

// Which scripts of a file that ends early are complete: "scripts 1 and 2 are complete and
// Load keeps them".
std::string DescribeCompleteScripts(std::size_t count);

// The scripts of a .mev file. One that ends early is refused with a message naming
// --keep-complete, unless `keepComplete`: then its complete scripts, as Load keeps them.
ScriptList ReadScripts(VerbContext& context, const std::string& path, bool keepComplete);

// Adds --keep-complete to a verb that reads scripts.
void AddKeepCompleteOption(CLI::App& verb, bool& keepComplete);

// The text of an option that OptionNumbers reads once the command line is parsed, so the
// library never reads a number in a base nobody typed.
struct OptionText {
    std::string text;
    CLI::Option* option = nullptr;
    bool Given() const;
};
void AddNumberOption(CLI::App& verb, OptionText& value, const std::string& name, const std::string& valueName,
                     const std::string& help);

// Adds --script N, a script number from 1.
void AddScriptOption(CLI::App& verb, OptionText& number, const std::string& help);
// The number given with --script, 0 when it was not given.
std::size_t ScriptNumber(const OptionText& number);

// The output of a verb: -o/--output (standard output when not given or "-") and --in-place.
struct OutputTarget {
    std::string path;
    bool inPlace = false;
    CLI::Option* option = nullptr;
};

// Adds -o,--output (its help says `what` is written) and --in-place.
void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what);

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
