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

struct VerbContext;

// The reading every verb shares. Failures throw ToolError naming the file; "-" names
// standard input.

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

// Reads each of `files` as far as it can be read and hands it to `use` with its name for
// messages, going on past a file that cannot be read: that one's message is written to
// standard error as `verb`'s. The highest status `use` returned, or 2 when a file could not
// be read (check and info).
int ForEachMevFile(VerbContext& context, const std::string& verb, const std::vector<std::string>& files,
                   const std::function<int(const std::string& name, const MevFileContents& contents)>& use);
