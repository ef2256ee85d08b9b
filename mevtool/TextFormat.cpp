#include "mevtool/TextFormat.h"

#include <optional>

#include "mevtool/LineReader.h"
#include "mevtool/NumberFields.h"
#include "mevtool/ScriptReserve.h"
#include "mevtool/TextWriter.h"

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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of one line, each with its place for messages.
class Words {
public:
    explicit Words(std::string_view line) : m_line(line), m_pos(line.data()) {}
    // The next word, empty at the end of the line; `start` is where it begins.
    std::string_view Next(const char*& start) {
        const char* end = m_line.data() + m_line.size();
        while (m_pos < end && IsBlank(*m_pos)) ++m_pos;
        start = m_pos;
        while (m_pos < end && !IsBlank(*m_pos)) ++m_pos;
        return std::string_view(start, static_cast<std::size_t>(m_pos - start));
    }

private:
    std::string_view m_line;
    const char* m_pos;
};

}  // namespace

ScriptList ReadTextForm(ByteSource& source, const std::string& fileName) {
    LineReader reader(source, fileName);
    ScriptList scripts;
    std::uint64_t lastNumber = 0;
    std::string_view line;
    for (;;) {
        // Lines as the writer above writes them go the short way; any other line, and the
        // line a read has cut, goes through the checks below.
        if (!scripts.empty()) {
            std::size_t length = 0;
            if (const std::size_t lines = ReadWrittenEvents(reader.Unread(), {}, ' ', scripts.back(), length)) {
                reader.TakeLines(length, lines);
                continue;
            }
        }
        if (!reader.Next(line)) break;
        Words words(line);
        const char* start = nullptr;
        const std::string_view first = words.Next(start);
        if (first.empty() || first.front() == '#') continue;

        if (first == "script") {
            const std::string_view numberWord = words.Next(start);
            const std::optional<std::uint64_t> number = ParseScriptNumber(numberWord);
            if (!number || *number <= lastNumber) {
                reader.Fail(line, start,
                            lastNumber == 0 ? "expected a script number, a whole number from 1"
                                            : "expected a script number above " + std::to_string(lastNumber));
            }
            if (!words.Next(start).empty()) reader.Fail(line, start, "expected the end of the line");
            lastNumber = *number;
            StartScript(scripts);
            continue;
        }

        if (scripts.empty()) {
            // Events before any script line make a first script, so a few typed lines do.
            StartScript(scripts);
            lastNumber = 1;
        }
        LineField fields[kEventFieldCount];
        fields[0] = LineField{first, start};
        std::size_t present = 1;
        while (present < kEventFieldCount) {
            const std::string_view word = words.Next(start);
            if (word.empty()) break;
            fields[present++] = LineField{word, start};
        }
        const MouseEvent event = ReadEventFields(reader, line, fields, present);
        if (!words.Next(start).empty()) reader.Fail(line, start, "expected the end of the line");
        scripts.back().push_back(event);
    }
    return scripts;
}
