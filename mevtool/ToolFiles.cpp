#include "mevtool/ToolFiles.h"

#include <CLI/CLI.hpp>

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

InputFile::InputFile(const std::string& path) : m_path(path), m_file(OpenOrThrow(path)), m_source(m_file) {}

InputFile::~InputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

void InputFile::ThrowReadError() const {
    const int error = m_source.Error();
    throw ToolError("cannot read " + m_path + ": " + (error != 0 ? std::strerror(error) : "read error"));
}

MevFileContents ReadMevFile(const std::string& path) {
    InputFile input(path);
    CountingSource counting(input.Source());
    MevFileContents contents;
    contents.result = ReadMev(contents.scripts, counting);
    if (contents.result == MevLoadResult::ReadError) input.ThrowReadError();
    contents.byteCount = counting.count;
    return contents;
}

std::string DescribeTruncation(const MevFileContents& contents) {
    if (contents.byteCount < kCountBytes) return "the data ends before the number of scripts";
    // The complete scripts' share of the bytes, from the format's layout.
    std::uint64_t used = kCountBytes;
    for (const MouseScript& script : contents.scripts) used += kCountBytes + kEventBytes * script.size();
    const std::uint64_t rest = contents.byteCount - used;
    const std::string script = "script " + std::to_string(contents.scripts.size() + 1);
    if (rest < kCountBytes) return "the data ends in the number of events of " + script;
    const std::uint64_t events = (rest - kCountBytes) / kEventBytes;
    return script + " ends early, in its event " + std::to_string(events + 1);
}

ScriptList ReadCompleteMev(const std::string& path) {
    MevFileContents contents = ReadMevFile(path);
    if (contents.result != MevLoadResult::Ok) {
        throw ToolError(path + ": " + DescribeTruncation(contents) +
                        "; only info and check read a file that ends early");
    }
    return std::move(contents.scripts);
}

void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what) {
    verb.add_option("-o,--output", target.path, "The file to write: " + what)->required();
    verb.add_flag("--in-place", target.inPlace, "Allow the output to replace an input file");
}

void WriteOutput(const OutputTarget& target, const std::vector<std::string>& inputs,
                 const std::function<bool(ByteSink&)>& write) {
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
