#include "mevtool/forms/CsvFormat.h"

#include <algorithm>
#include <string_view>

#include "mevtool/ToolError.h"
#include "mevtool/io/EventFields.h"
#include "mevtool/io/LineReader.h"
#include "mevtool/io/ScriptReservation.h"
#include "mevtool/io/TextWriter.h"

namespace {

constexpr std::string_view kHeader = "script,time,x,y,action";
constexpr std::size_t kFieldCount = 5;

// The line being read, for messages.
struct Row {
    const LineReader& reader;
    std::uint64_t line;
    const char* start;
    const char* limit;  // the end of the reader's run, past the row's end

    [[noreturn]] void Fail(const char* at, const std::string& expected) const { reader.Fail(line, start, at, expected); }
};

// One field of a row: where it begins, for messages, its text without quotes or the blanks
// around it, and where it ends, at the comma after it or at the row's end.
struct Field {
    const char* start;
    std::string_view text;
    const char* end;
    bool valid;  // the text is a value of the field's kind
};

// A field read for its text alone, as the header's.
const char* TakeNothing(const char*, const char*, std::uint64_t&) { return nullptr; }

// The rest of a quoted field, its opening quote at `field.start`.
void ReadQuotedText(const Row& row, Field& field) {
    const char* const inner = field.start + 1;
    const char* p = inner;
    for (;;) {
        // A doubled quote stands for one inside a quoted field.
        if (*p == '"') {
            if (p[1] != '"') break;
            p += 2;
            continue;
        }
        if (AtLineEnd(p)) row.Fail(p, "expected a closing quote");
        ++p;
    }
    field.text = std::string_view(inner, static_cast<std::size_t>(p - inner));
    p = SkipBlanks(p + 1);
    if (*p != ',' && !AtLineEnd(p)) row.Fail(p, "expected a comma after the quoted field");
    field.end = p;
}

// The rest of a field without quotes that starts at `field.start`.
void ReadBareText(Field& field) {
    const char* p = field.start;
    while (*p != ',' && !AtLineEnd(p)) ++p;
    const char* last = p;
    while (last > field.start && IsBlank(last[-1])) --last;
    field.text = std::string_view(field.start, static_cast<std::size_t>(last - field.start));
    field.end = p;
}

// Reads the field at `p`, after the comma before it or at the row's start. `take` reads the
// field's value where its text starts, so a number is read in the same pass as the field; the
// field holds a value when that value is its whole text. A value straight at `p` with a comma
// straight after it, as the writer puts them, is the first thing tried: blanks and quotes are
// looked for only where no value starts.
template <auto take, typename Value>
Field ReadField(const Row& row, const char* p, Value& value) {
    Field field{p, {}, nullptr, false};
    const char* next = take(p, row.limit, value);
    if (next == nullptr && IsBlank(*p)) {
        field.start = SkipBlanks(p);
        next = take(field.start, row.limit, value);
    }
    if (next != nullptr) {
        const char* const after = *next == ',' ? next : SkipBlanks(next);
        if (*after == ',' || AtLineEnd(after)) {
            field.text = std::string_view(field.start, static_cast<std::size_t>(next - field.start));
            field.end = after;
            field.valid = true;
            return field;
        }
    } else if (*field.start == '"') {
        ReadQuotedText(row, field);
        const char* const textEnd = field.text.data() + field.text.size();
        field.valid = take(field.text.data(), textEnd, value) == textEnd;
        return field;
    }
    ReadBareText(field);
    return field;
}

constexpr const char kTooManyFields[] = "expected the end of the row after the five fields script,time,x,y,action";

// The header row's fields, at most five; returns how many there are.
std::size_t ReadHeader(const Row& row, Field (&fields)[kFieldCount]) {
    std::uint64_t unused = 0;
    std::size_t count = 0;
    const char* p = row.start;
    for (;;) {
        fields[count] = ReadField<TakeNothing>(row, p, unused);
        p = fields[count++].end;
        if (*p != ',') return count;
        if (count == kFieldCount) row.Fail(SkipBlanks(p + 1), kTooManyFields);
        ++p;
    }
}

// What a row of events holds once it is split. Its values are judged only then, so a row that
// cannot be split is named for that, wherever a value before the trouble is wrong.
struct RowFields {
    std::size_t count = 1;  // fields, the script number's included
    Field script;
    std::size_t wrongEvent = kEventFieldCount;  // the first event field that is not its value
    const char* wrongEventStart = nullptr;
    bool eventsEmpty = true;  // every event field there is empty
    const char* end = nullptr;
};

// The script number as the row before wrote it, when it had a comma straight after it: a row
// that starts with the same text has the same number, which is not read again.
struct KnownScript {
    static constexpr std::size_t kLongest = 20;
    char text[kLongest];
    std::size_t length = 0;
    std::uint64_t number = 0;

    bool StartsRow(const char* p) const {
        if (length == 0) return false;
        // One by one, so a shorter row stops it at its end.
        for (std::size_t i = 0; i < length; ++i) {
            if (p[i] != text[i]) return false;
        }
        return p[length] == ',';
    }
    void Remember(const Field& field, std::uint64_t value) {
        length = 0;
        if (field.text.size() > kLongest || field.text.data() != field.start || *field.end != ',' ||
            field.end != field.start + field.text.size()) {
            return;
        }
        std::copy(field.text.begin(), field.text.end(), text);
        length = field.text.size();
        number = value;
    }
};

RowFields ReadRow(const Row& row, const KnownScript& known, std::uint64_t& number,
                  std::int32_t (&values)[kEventFieldCount]) {
    RowFields fields;
    if (known.StartsRow(row.start)) {
        fields.script = Field{row.start, std::string_view(row.start, known.length), row.start + known.length, true};
        number = known.number;
    } else {
        fields.script = ReadField<TakeScriptNumber>(row, row.start, number);
    }
    const char* p = fields.script.end;
    const auto taken = [&](const Field& field) {
        if (field.valid) {
            fields.eventsEmpty = false;
        } else {
            if (fields.wrongEvent == kEventFieldCount) {
                fields.wrongEvent = fields.count - 1;
                fields.wrongEventStart = field.start;
            }
            fields.eventsEmpty = fields.eventsEmpty && field.text.empty();
        }
        ++fields.count;
        p = field.end;
    };
    while (*p == ',' && fields.count < kEventFieldCount) taken(ReadField<TakeInt32>(row, p + 1, values[fields.count - 1]));
    if (*p == ',') taken(ReadField<TakeAction>(row, p + 1, values[kEventFieldCount - 1]));
    if (*p == ',') row.Fail(SkipBlanks(p + 1), kTooManyFields);
    fields.end = p;
    return fields;
}

}  // namespace

bool WriteCsvForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    TextWriter writer(sink);
    writer.Append(kHeader);
    writer.Append('\n');
    for (const NumberedScript& script : scripts) {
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
    MouseScript* events = nullptr;  // the script being read
    KnownScript known;
    bool headerSeen = false;
    std::uint64_t lastNumber = 0;
    std::uint64_t line = 0;
    const char* p = nullptr;
    const char* end = nullptr;
    while (reader.NextLines(p, end)) {
        while (p < end) {
            const Row row{reader, ++line, p, end};
            if (IsBlank(*p) || AtLineEnd(p)) {
                const char* const first = SkipBlanks(p);
                if (AtLineEnd(first)) {
                    p = PastLineEnd(first);
                    continue;
                }
            }
            if (!headerSeen) {
                Field fields[kFieldCount];
                const std::size_t count = ReadHeader(row, fields);
                // Quoted names, as some programs write every field, are the same header.
                constexpr std::string_view kNames[kFieldCount] = {"script", "time", "x", "y", "action"};
                for (std::size_t i = 0; i < kFieldCount; ++i) {
                    if (i >= count || fields[i].text != kNames[i]) {
                        row.Fail(i < count ? fields[i].start : fields[count - 1].end,
                                 "expected the header row script,time,x,y,action");
                    }
                }
                headerSeen = true;
                p = PastLineEnd(fields[count - 1].end);
                continue;
            }

            std::uint64_t number = 0;
            std::int32_t values[kEventFieldCount];
            const RowFields fields = ReadRow(row, known, number, values);
            p = PastLineEnd(fields.end);
            if (!fields.script.valid || number < lastNumber) {
                row.Fail(fields.script.start, !fields.script.valid || lastNumber == 0
                                                  ? "expected a script number, a whole number from 1"
                                                  : "expected a script number of " + std::to_string(lastNumber) +
                                                        " or above (the rows of a script stay together)");
            }
            if (number != lastNumber) {
                StartScript(scripts);
                events = &scripts.back();
                lastNumber = number;
                known.Remember(fields.script, number);
            }
            // A row of a script without events: its number and four empty fields.
            if (fields.count == kFieldCount && fields.eventsEmpty) continue;
            if (fields.wrongEvent < kEventFieldCount) {
                row.Fail(fields.wrongEventStart, kExpectedEventField[fields.wrongEvent]);
            }
            if (fields.count < kFieldCount) row.Fail(fields.end, "expected five fields: script,time,x,y,action");
            events->push_back(MouseEvent{values[0], values[1], values[2], values[3]});
        }
    }
    if (!headerSeen) throw ToolError(PlaceMessage(fileName, 1, 1, "expected the header row script,time,x,y,action"));
    return scripts;
}
