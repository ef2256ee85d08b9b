#include "mevtool/forms/TextFormat.h"

#include <cstring>
#include <string_view>

#include "mevtool/io/EventFields.h"
#include "mevtool/io/LineReader.h"
#include "mevtool/io/ScriptReservation.h"
#include "mevtool/io/TextWriter.h"

bool WriteTextForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    TextWriter writer(sink);
    for (const NumberedScript& script : scripts) {
        writer.Append("script ");
        writer.AppendNumber(static_cast<std::uint64_t>(script.number));
        writer.Append('\n');
        for (const MouseEvent& event : *script.events) {
            WriteEventFields(writer, event, ' ');
            writer.Append('\n');
        }
    }
    return writer.Finish();
}

namespace {

bool EndsWord(const char* p) { return IsBlank(*p) || AtLineEnd(p); }

// The word "script" at `p`.
bool IsScriptWord(const char* p) {
    // Compared one by one, so a shorter line stops it at its end.
    for (const char c : std::string_view("script")) {
        if (*p++ != c) return false;
    }
    return EndsWord(p);
}

// Reads the field `index` of an event at `word`, its value where it starts, and returns where
// the next may start: past the blank after it, or at the line's end. Blanks before it are
// looked for only when no value starts at `word`, as the writer puts one blank between fields.
template <typename Take>
const char* ReadField(const LineReader& reader, std::uint64_t line, const char* lineStart, const char* word,
                      const char* end, std::size_t index, std::int32_t& value, Take take) {
    const char* next = take(word, end, value);
    if (next == nullptr && IsBlank(*word)) {
        word = SkipBlanks(word);
        next = take(word, end, value);
    }
    // Not its value, or the line's end where the field is missing.
    if (next == nullptr) reader.Fail(line, lineStart, word, kExpectedEventField[index]);
    if (IsBlank(*next)) return next + 1;
    if (!AtLineEnd(next)) reader.Fail(line, lineStart, word, kExpectedEventField[index]);
    return next;
}

}  // namespace

ScriptList ReadTextForm(ByteSource& source, const std::string& fileName) {
    LineReader reader(source, fileName);
    ScriptList scripts;
    std::uint64_t lastNumber = 0;
    std::uint64_t line = 0;
    MouseScript* events = nullptr;  // the script being read
    const char* p = nullptr;
    const char* end = nullptr;
    while (reader.NextLines(p, end)) {
        while (p < end) {
            const char* const lineStart = p;
            ++line;
            const char* word = p;
            // Nearly every line is an event's, starting with its time; the others are told
            // apart here, and an event's line indented by blanks is read as any other.
            if (*word != '-' && (*word < '0' || *word > '9')) {
                word = SkipBlanks(word);
                if (AtLineEnd(word)) {
                    p = PastLineEnd(word);
                    continue;
                }
                if (*word == '#') {
                    p = static_cast<const char*>(std::memchr(word, '\n', static_cast<std::size_t>(end - word))) + 1;
                    continue;
                }
                if (IsScriptWord(word)) {
                    word = SkipBlanks(word + 6);
                    std::uint64_t number = 0;
                    const char* next = TakeScriptNumber(word, end, number);
                    if (next == nullptr || !EndsWord(next) || number <= lastNumber) {
                        reader.Fail(line, lineStart, word,
                                    lastNumber == 0 ? "expected a script number, a whole number from 1"
                                                    : "expected a script number above " + std::to_string(lastNumber));
                    }
                    word = SkipBlanks(next);
                    if (!AtLineEnd(word)) reader.Fail(line, lineStart, word, "expected the end of the line");
                    lastNumber = number;
                    StartScript(scripts);
                    events = &scripts.back();
                    p = PastLineEnd(word);
                    continue;
                }
            }

            if (events == nullptr) {
                // Events before any script line make a first script, so a few typed lines do.
                StartScript(scripts);
                events = &scripts.back();
                lastNumber = 1;
            }
            // Each field in turn: the first that is not its value, or is missing, is the one
            // the message names.
            MouseEvent event;
            word = ReadField(reader, line, lineStart, word, end, 0, event.time, TakeInt32);
            word = ReadField(reader, line, lineStart, word, end, 1, event.x, TakeInt32);
            word = ReadField(reader, line, lineStart, word, end, 2, event.y, TakeInt32);
            word = SkipBlanks(ReadField(reader, line, lineStart, word, end, 3, event.action, TakeAction));
            if (!AtLineEnd(word)) reader.Fail(line, lineStart, word, "expected the end of the line");
            events->push_back(event);
            p = PastLineEnd(word);
        }
    }
    return scripts;
}
