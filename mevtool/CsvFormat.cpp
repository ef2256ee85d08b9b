/*
 * Turns numbered scripts into CSV rows and back. Reading has two paths: ReadWrittenEvents takes
 * runs of rows shaped as the writer makes them, and other lines go through SplitRow and the field
 * checks. Both paths append to the last script in the list, so lastNumber, rowStart and
 * scripts.back() must describe the same script at the top of each pass.
 */
#include "mevtool/CsvFormat.h"

#include <array>
#include <optional>
#include <string_view>

#include "mevtool/LineReader.h"
#include "mevtool/NumberFields.h"
#include "mevtool/ScriptReserve.h"
#include "mevtool/TextWriter.h"
#include "mevtool/ToolError.h"

namespace {

constexpr std::string_view kHeader = "script,time,x,y,action";
constexpr std::size_t kFieldCount = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a row into at most kFieldCount fields; returns how many there are, or fails at
// the place of the first trouble.
std::size_t SplitRow(const LineReader& reader, std::string_view line, std::array<LineField, kFieldCount>& fields) {
    const char* p = line.data();
    const char* end = line.data() + line.size();
    std::size_t count = 0;
    // Each comma opens another field, even at the end of the line: `3,` gives two fields and
    // `3,,,,` gives five, the last four empty.
    for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        // Only a fifth comma leads here, so `1,2,3,4,5,` fails although nothing follows that
        // comma.
        if (count == kFieldCount) {
            reader.Fail(line, p, "expected the end of the row after the five fields script,time,x,y,action");
        }
        LineField& field = fields[count++];
        // Set before the opening quote is skipped, so messages about a quoted field point at the
        // quote while its text begins after it.
        field.start = p;
        if (p < end && *p == '"') {
            const char* inner = ++p;
            // A doubled quote stands for one inside a quoted field.
            while (p < end && !(*p == '"' && (p + 1 == end || p[1] != '"'))) p += (*p == '"') ? 2 : 1;
            if (p >= end) reader.Fail(line, end, "expected a closing quote");
            field.text = std::string_view(inner, static_cast<std::size_t>(p - inner));
            ++p;
            while (p < end && IsBlank(*p)) ++p;
            if (p < end && *p != ',') reader.Fail(line, p, "expected a comma after the quoted field");
        } else {
            const char* begin = p;
            while (p < end && *p != ',') ++p;
            // Blanks are trimmed from unquoted fields only; those inside quotes stay part of the
            // text.
            const char* last = p;
            while (last > begin && IsBlank(last[-1])) --last;
            field.text = std::string_view(begin, static_cast<std::size_t>(last - begin));
        }
        if (p >= end) return count;
        ++p;  // the comma
    }
}

}  // namespace

bool WriteCsvForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    TextWriter writer(sink);
    writer.Append(kHeader);
    writer.Append('\n');
    for (const NumberedScript& script : scripts) {
        // Only rows carry script numbers, so without this one an empty script would be lost when
        // the file is read back.
        if (script.events->empty()) {
            writer.AppendNumber(static_cast<std::uint64_t>(script.number));
            writer.Append(",,,,\n");
            continue;
        }
        for (const MouseEvent& event : *script.events) {
            writer.AppendNumber(static_cast<std::uint64_t>(script.number));
            writer.Append(',');
            WriteEventFields(writer, event, ',');
            writer.Append('\n');
        }
    }
    return writer.Finish();
}

ScriptList ReadCsvForm(ByteSource& source, const std::string& fileName) {
    LineReader reader(source, fileName);
    ScriptList scripts;
    bool headerSeen = false;
    // Zero until the first script begins, which keeps the short way off while scripts.back() has
    // nothing to refer to.
    std::uint64_t lastNumber = 0;
    std::string rowStart;  // how the writer starts a row of script lastNumber
    std::string_view line;
    std::array<LineField, kFieldCount> fields{};
    for (;;) {
        // Rows as the writer above writes them, of the script read last, go the short way;
        // any other row, and the row a read has cut, goes through the checks below.
        if (lastNumber != 0) {
            std::size_t length = 0;
            // Zero lines means the next row does not suit the short way, so it falls through to
            // Next and the full checks. Otherwise the loop comes round to try for more.
            if (const std::size_t lines = ReadWrittenEvents(reader.Unread(), rowStart, ',', scripts.back(), length)) {
                reader.TakeLines(length, lines);
                continue;
            }
        }
        if (!reader.Next(line)) break;
        const char* first = line.data();
        while (first < line.data() + line.size() && IsBlank(*first)) ++first;
        if (first == line.data() + line.size()) continue;
        if (!headerSeen) {
            // Quoted names, as some programs write every field, are the same header.
            constexpr std::string_view kNames[kFieldCount] = {"script", "time", "x", "y", "action"};
            const std::size_t count = SplitRow(reader, line, fields);
            // `fields` is reused between rows, so entries from `count` on may be stale and the
            // count is tested first. A header of `script,time` fails at the end of its line, a
            // wrong name at its own start.
            for (std::size_t i = 0; i < kFieldCount; ++i) {
                if (i >= count || fields[i].text != kNames[i]) {
                    reader.Fail(line, i < count ? fields[i].start : line.data() + line.size(),
                                "expected the header row script,time,x,y,action");
                }
            }
            headerSeen = true;
            continue;
        }

        const std::size_t count = SplitRow(reader, line, fields);
        const std::optional<std::uint64_t> number = ParseScriptNumber(fields[0].text);
        // Gaps are accepted but going back is not: rows of 2 then 5 start two scripts, and a later
        // row of 2 fails.
        if (!number || *number < lastNumber) {
            reader.Fail(line, fields[0].start,
                        !number || lastNumber == 0
                            ? "expected a script number, a whole number from 1"
                            : "expected a script number of " + std::to_string(lastNumber) +
                                  " or above (the rows of a script stay together)");
        }
        // The prefix is rebuilt with the number, so the short way looks for rows of the new
        // script: for script 2 it is `2,`.
        if (*number != lastNumber) {
            StartScript(scripts);
            lastNumber = *number;
            rowStart = std::to_string(lastNumber) + ",";
        }
        // A row of a script without events: its number and four empty fields.
        if (count == kFieldCount && fields[1].text.empty() && fields[2].text.empty() &&
            fields[3].text.empty() && fields[4].text.empty()) {
            // The script was already started above if its number is new, so there is nothing left
            // to add.
            continue;
        }
        static_assert(kFieldCount == 1 + kEventFieldCount, "a row is its script number and an event");
        // SplitRow returns at least one field, so `count - 1` cannot wrap below zero; a row with
        // only a number passes zero event fields.
        scripts.back().push_back(ReadEventFields(reader, line, fields.data() + 1, count - 1,
                                                 "expected five fields: script,time,x,y,action"));
    }
    // A file that is empty or holds only blank lines ends up here, with no row to point at, so the
    // message names the first place in the file.
    if (!headerSeen) throw ToolError(PlaceMessage(fileName, 1, 1, "expected the header row script,time,x,y,action"));
    return scripts;
}
