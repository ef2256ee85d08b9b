/*
 * Carries files between disk and the script list, turning failures into ToolError. ReadMevFile
 * passes the input through a byte counter, and PlaceOfTruncation later compares that count with
 * the size of the complete scripts to find where the data stopped. ReadCompleteMev refuses such a
 * file, while ReadMevFile returns what could be read. On the way out, WriteMevOutput and
 * WriteTextOutput only supply the bytes; WriteOutput guards the inputs and does the writing.
 */
#include "mevtool/ToolFiles.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstring>

#include "mevtool/ToolError.h"
#include "model/Utf8Files.h"

namespace {

// Counts the bytes a source hands out, so a truncated file's end can be placed.
class CountingSource : public ByteSource {
public:
    explicit CountingSource(ByteSource& inner) : m_inner(inner) {}
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        const bool ok = m_inner.Read(data, capacity, got);
        // A failed read adds nothing, as `got` is only relied on after success.
        if (ok) count += got;
        return ok;
    }
    std::uint64_t count = 0;

private:
    ByteSource& m_inner;
};

constexpr std::uint64_t kCountBytes = 4;
constexpr std::uint64_t kEventBytes = 16;

std::FILE* OpenOrThrow(const std::string& path) {
    std::string reason;
    std::FILE* file = OpenFileForReading(path, reason);
    if (file == nullptr) throw ToolError("cannot open " + path + ": " + reason);
    return file;
}

}  // namespace

// The file is opened while the members are initialised, before m_source takes the handle. If
// opening throws, the destructor doesn't run, and there is no handle to close.
InputFile::InputFile(const std::string& path) : m_path(path), m_file(OpenOrThrow(path)), m_source(m_file) {}

InputFile::~InputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

// Never returns false: a failure becomes an exception here, where the path and the error number
// are both known, and it passes straight through whatever reader is using the source.
bool InputFile::ReportingSource::Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) {
    if (m_file.m_source.Read(data, capacity, got)) return true;
    const int error = m_file.m_source.Error();
    throw ToolError("cannot read " + m_file.m_path + ": " + (error != 0 ? std::strerror(error) : "read error"));
}

std::string ReadWholeSource(ByteSource& source, const std::string& fileName) {
    std::string text;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        std::size_t got = 0;
        if (!source.Read(chunk, sizeof chunk, got)) throw ToolError("cannot read " + fileName);
        // A successful read of 0 bytes marks the end; shorter reads than asked for are simply
        // appended.
        if (got == 0) return text;
        text.append(reinterpret_cast<const char*>(chunk), got);
    }
}

MevFileContents ReadMevFile(const std::string& path) {
    InputFile input(path);
    CountingSource counting(input.Source());
    MevFileContents contents;
    contents.result = ReadMev(contents.scripts, counting);
    // The input's source throws on a read error, so this is only a safeguard.
    if (contents.result == MevLoadResult::ReadError) throw ToolError("cannot read " + path);
    // Taken after ReadMev returns, since the count grows as it reads.
    contents.byteCount = counting.count;
    return contents;
}

// Meant for contents whose reading ended early; for a complete file it would name a script past
// the last one.
TruncationPlace PlaceOfTruncation(const MevFileContents& contents) {
    TruncationPlace place;
    if (contents.byteCount < kCountBytes) return place;
    // The complete scripts' share of the bytes.
    std::uint64_t used = kCountBytes;
    for (const MouseScript& script : contents.scripts) used += kCountBytes + kEventBytes * script.size();
    place.script = contents.scripts.size() + 1;
    // The scripts and the byte count must come from the same read, or this unsigned subtraction
    // could wrap. With 70 bytes and one complete script of 2 events, 4 + 4 + 32 = 40 are used and
    // 30 are left; less the 4 of the count, 26 / 16 + 1 places the cut in event 2 of script 2.
    // With under 4 left, the count itself is cut and `event` stays 0.
    const std::uint64_t rest = contents.byteCount - used;
    if (rest >= kCountBytes) place.event = (rest - kCountBytes) / kEventBytes + 1;
    return place;
}

std::string DescribeTruncation(const MevFileContents& contents) {
    const TruncationPlace place = PlaceOfTruncation(contents);
    if (place.script == 0) return "the data ends before the number of scripts";
    const std::string script = "script " + std::to_string(place.script);
    if (place.event == 0) return "the data ends in the number of events of " + script;
    return script + " ends early, in its event " + std::to_string(place.event);
}

ScriptList ReadCompleteMev(const std::string& path) {
    MevFileContents contents = ReadMevFile(path);
    if (contents.result != MevLoadResult::Ok) {
        throw ToolError(path + ": " + DescribeTruncation(contents) +
                        "; only info and check read a file that ends early");
    }
    // A member of a local isn't moved on return by itself; without std::move every script would be
    // copied.
    return std::move(contents.scripts);
}

void AddScriptOption(CLI::App& verb, std::size_t& number, const std::string& help) {
    const CLI::Validator fromOne(
        [](std::string& text) -> std::string {
            std::size_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text has to be a number: "2x" stops before the end, "-1" doesn't parse as
            // unsigned, and a value too large sets the error. Zero is refused because it stands
            // for the option not being given.
            if (error != std::errc() || end != text.data() + text.size() || value == 0) {
                return "script numbers count from 1, not " + text;
            }
            return std::string();
        },
        "N");
    // CLI11 keeps a reference to `number` and fills it during parsing, so the variable must
    // outlive that; the same goes for `target` below.
    verb.add_option("--script", number, help)->check(fromOne);
}

void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what) {
    verb.add_option("-o,--output", target.path, "The file to write: " + what)->required();
    verb.add_flag("--in-place", target.inPlace, "Allow the output to replace an input file");
}

void WriteOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                 const std::function<bool(ByteSink&)>& write) {
    // Compared before anything is written, so a refused output leaves the input as it was.
    // IsSameFile is asked for each input, as one file can be spelled as different paths.
    if (!target.inPlace) {
        for (const std::string& input : inputs) {
            if (IsSameFile(input, target.path)) {
                throw ToolError(target.path + " is an input file; give --in-place to replace it");
            }
        }
    }
    std::string reason;
    if (!WriteFileSafely(target.path, write, reason)) {
        throw ToolError("cannot write " + target.path + ": " + reason);
    }
}

void WriteMevOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                    const ScriptList& scripts) {
    WriteOutput(target, inputs, [&scripts](ByteSink& sink) { return WriteMev(scripts, sink); });
}

void WriteTextOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                     const std::string& text) {
    WriteOutput(target, inputs, [&text](ByteSink& sink) {
        return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    });
}
