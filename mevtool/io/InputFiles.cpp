#include "mevtool/io/InputFiles.h"

#include <algorithm>
#include <cstring>

#include "mevtool/ToolError.h"
#include "mevtool/io/NotAMevFile.h"
#include "mevtool/system/InputPaths.h"
#include "mevtool/verbs/Verbs.h"

namespace {

const char kStandardInput[] = "standard input";

// Counts the bytes a source hands out, so a truncated file's end can be placed, and keeps
// the first of them, so a file that is not a .mev can be told.
class CountingSource : public ByteSource {
public:
    explicit CountingSource(ByteSource& inner) : m_inner(inner) {}
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        const bool ok = m_inner.Read(data, capacity, got);
        if (ok) {
            count += got;
            const std::size_t room = kOtherFileHeadBytes - std::min(head.size(), kOtherFileHeadBytes);
            head.append(reinterpret_cast<const char*>(data), std::min(room, got));
        }
        return ok;
    }
    std::uint64_t count = 0;
    std::string head;

private:
    ByteSource& m_inner;
};

std::FILE* OpenInput(VerbContext& context, const std::string& path) {
    if (path == "-") {
        if (context.inputTaken) throw ToolError("- is given twice; standard input can be read only once");
        if (context.streams.in == nullptr) throw ToolError(kStandardInput, "cannot read: there is none");
        context.inputTaken = true;
        return context.streams.in;
    }
    std::string reason;
    std::FILE* file = OpenFileForReading(path, reason);
    if (file == nullptr) throw ToolError(path, "cannot open: " + reason);
    return file;
}

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? kStandardInput : path; }

InputFile::InputFile(VerbContext& context, const std::string& path)
    : m_name(InputName(path)), m_file(OpenInput(context, path)), m_owned(path != "-"), m_source(m_file) {}

InputFile::~InputFile() {
    if (m_owned && m_file != nullptr) std::fclose(m_file);
}

bool InputFile::ReportingSource::Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) {
    if (m_file.m_source.Read(data, capacity, got)) return true;
    const int error = m_file.m_source.Error();
    throw ToolError(m_file.m_name, std::string("cannot read: ") + (error != 0 ? std::strerror(error) : "read error"));
}

std::string ReadWholeSource(ByteSource& source, const std::string& fileName) {
    std::string text;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        std::size_t got = 0;
        if (!source.Read(chunk, sizeof chunk, got)) throw ToolError(fileName, "cannot read");
        if (got == 0) return text;
        text.append(reinterpret_cast<const char*>(chunk), got);
    }
}

MevFileContents ReadMevFile(VerbContext& context, const std::string& path) {
    InputFile input(context, path);
    CountingSource counting(input.Source());
    MevFileContents contents;
    contents.result = ReadMev(contents.scripts, counting);
    // The input's source throws on a read error, so this is only a safeguard.
    if (contents.result == MevLoadResult::ReadError) throw ToolError(input.Name(), "cannot read");
    contents.byteCount = counting.count;
    if (contents.result != MevLoadResult::Ok) {
        const std::string hint = OtherFileHint(counting.head, counting.count);
        if (!hint.empty()) throw ToolError(input.Name() + " is not a .mev file (" + hint + ")");
    }
    return contents;
}

TruncationPlace PlaceOfTruncation(const MevFileContents& contents) {
    TruncationPlace place;
    if (contents.byteCount < kMevCountBytes) return place;
    // The complete scripts' share of the bytes.
    std::uint64_t used = kMevCountBytes;
    for (const MouseScript& script : contents.scripts) used += kMevCountBytes + kMevEventBytes * script.size();
    place.script = contents.scripts.size() + 1;
    const std::uint64_t rest = contents.byteCount - used;
    if (rest >= kMevCountBytes) place.event = (rest - kMevCountBytes) / kMevEventBytes + 1;
    return place;
}

std::string DescribeTruncation(const MevFileContents& contents) {
    const TruncationPlace place = PlaceOfTruncation(contents);
    if (place.script == 0) return "the data ends before the number of scripts";
    const std::string script = "script " + std::to_string(place.script);
    if (place.event == 0) return "the data ends in the number of events of " + script;
    return script + " ends early, in its event " + std::to_string(place.event);
}

std::string DescribeCompleteScripts(std::size_t count) {
    if (count == 0) return "no script is complete";
    if (count == 1) return "script 1 is complete and Load keeps it";
    if (count == 2) return "scripts 1 and 2 are complete and Load keeps them";
    return "scripts 1 to " + std::to_string(count) + " are complete and Load keeps them";
}

ScriptList ReadScripts(VerbContext& context, const std::string& path, bool keepComplete) {
    MevFileContents contents = ReadMevFile(context, path);
    if (contents.result != MevLoadResult::Ok && !keepComplete) {
        const std::size_t complete = contents.scripts.size();
        throw ToolError(InputName(path), DescribeTruncation(contents) + "; " + DescribeCompleteScripts(complete) +
                                             (complete == 0   ? ", so --keep-complete would read none"
                                              : complete == 1 ? "; --keep-complete reads it"
                                                              : "; --keep-complete reads them"));
    }
    return std::move(contents.scripts);
}

int ForEachMevFile(VerbContext& context, const std::string& verb, const std::vector<std::string>& files,
                   const std::function<int(const std::string& name, const MevFileContents& contents)>& use) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            status = std::max(status, use(InputName(file), ReadMevFile(context, file)));
        } catch (const ToolError& error) {
            context.err << MessageLine(verb, error) << '\n';
            status = 2;
        }
    }
    return status;
}
