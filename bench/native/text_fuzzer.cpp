// libFuzzer target for mevtool's text and CSV import. Every input is read as text and as
// CSV; for each it checks what an import promises: no crash; a rejection is a ToolError
// naming a place inside the input ("NAME:LINE:COLUMN: ..."); and a list it accepts exports
// back to text and to CSV that import to the same list. Reading the input in short pieces
// must change nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "mevtool/ToolError.h"
#include "mevtool/forms/CsvFormat.h"
#include "mevtool/forms/TextFormat.h"
#include "mevtool/io/NumberedScripts.h"
#include "tests/native/MemoryStreams.h"

namespace {

constexpr const char kName[] = "fuzz-input";

// Not assert(): the target is built with NDEBUG in release configurations.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "text_fuzzer: property broken: %s\n", what);
        std::abort();
    }
}

using Reader = std::function<ScriptList(ByteSource&, const std::string&)>;
using Writer = std::function<bool(const std::vector<NumberedScript>&, ByteSink&)>;

// The list an import gave, or the message it was refused with.
struct Outcome {
    std::optional<ScriptList> scripts;
    std::string error;

    bool operator==(const Outcome& other) const { return scripts == other.scripts && error == other.error; }
};

Outcome Import(const Reader& read, const Bytes& input, std::size_t chunk) {
    MemorySource source(input, chunk);
    Outcome outcome;
    try {
        outcome.scripts = read(source, kName);
    } catch (const ToolError& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// "fuzz-input:LINE:COLUMN: text", the line one of the input's and the column at most one past
// its end.
void RequirePlaceInInput(const std::string& message, const Bytes& input) {
    const std::string prefix = std::string(kName) + ":";
    Require(message.compare(0, prefix.size(), prefix) == 0, "a refusal names the input");
    unsigned long long line = 0, column = 0;
    int used = 0;
    Require(std::sscanf(message.c_str() + prefix.size(), "%llu:%llu: %n", &line, &column, &used) == 2 && used > 0,
            "a refusal gives LINE:COLUMN: after the name");
    Require(message.size() > prefix.size() + static_cast<std::size_t>(used), "a refusal says what was expected");
    // Lines end at "\n"; a last line without one still counts.
    std::size_t lineStart = 0;
    unsigned long long lines = 1;
    for (std::size_t i = 0; i < input.size() && lines < line; ++i) {
        if (input[i] == '\n') {
            ++lines;
            lineStart = i + 1;
        }
    }
    Require(line >= 1 && lines == line, "a refusal's line is a line of the input");
    const std::size_t lineEnd =
        std::find(input.begin() + static_cast<std::ptrdiff_t>(lineStart), input.end(), '\n') - input.begin();
    Require(column >= 1 && column <= lineEnd - lineStart + 1, "a refusal's column is within its line");
}

Bytes Export(const Writer& write, const ScriptList& scripts) {
    MemorySink sink;
    Require(write(SelectScripts(scripts, 0, kName), sink), "writing to memory cannot fail");
    return sink.bytes;
}

void Check(const Reader& read, const Bytes& input) {
    const Outcome whole = Import(read, input, input.size() + 1);
    // Pieces of 1 to 127 bytes split lines and the byte order mark; every piece costs the reader
    // a refill, so they are not all of a few bytes.
    Require(Import(read, input, 1 + input.size() % 127) == whole, "the size of each read does not change the outcome");
    if (!whole.scripts) {
        RequirePlaceInInput(whole.error, input);
        return;
    }
    const ScriptList& scripts = *whole.scripts;
    const Bytes text = Export(WriteTextForm, scripts);
    const Outcome fromText = Import(ReadTextForm, text, text.size() + 1);
    Require(fromText.scripts && *fromText.scripts == scripts, "an accepted list exported as text imports the same");
    const Bytes csv = Export(WriteCsvForm, scripts);
    const Outcome fromCsv = Import(ReadCsvForm, csv, csv.size() + 1);
    Require(fromCsv.scripts && *fromCsv.scripts == scripts, "an accepted list exported as CSV imports the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    Check(ReadTextForm, input);
    Check(ReadCsvForm, input);
    return 0;
}
