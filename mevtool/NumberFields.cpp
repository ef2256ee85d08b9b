/*
 * Reads and writes the fields of a mouse event as text, in the order time, x, y, action. There are
 * two ways to read: ReadWrittenEvents runs over raw text and stops quietly at the first line not
 * in the written shape, while ReadEventFields takes fields already split and reports a bad or
 * missing one through the LineReader. WriteEventFields produces the fields both can read, without
 * prefix or line end. A change to the order or to the form of an action has to be made in all
 * three.
 */
#include "mevtool/NumberFields.h"

#include <charconv>

#include "mevtool/ActionNames.h"
#include "mevtool/LineReader.h"
#include "mevtool/TextWriter.h"

namespace {

// The whole field must be the number: "12 ", "+5" and a value outside the range of Number give
// nullopt. A minus is accepted only when Number is signed.
template <typename Number>
std::optional<Number> ParseWhole(std::string_view field) {
    Number value{};
    const char* end = field.data() + field.size();
    const auto [ptr, error] = std::from_chars(field.data(), end, value);
    if (error != std::errc() || ptr != end || field.empty()) return std::nullopt;
    return value;
}

// The words of the messages that say what was expected, by field.
constexpr const char* kExpected[kEventFieldCount] = {
    "expected a time in ms, a whole number from -2147483648 to 2147483647",
    "expected x, a whole number from -2147483648 to 2147483647",
    "expected y, a whole number from -2147483648 to 2147483647",
    ("expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647"),
};

bool StartsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// A number directly followed by `after`, from `p`; `p` then points past `after`.
bool TakeNumber(const char*& p, const char* end, char after, std::int32_t& value) {
    // `p` moves only on success, but `value` may already be set when the character after the
    // number is wrong.
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || next == end || *next != after) return false;
    p = next + 1;
    return true;
}

// One line in the written shape, from `p`, ended within [p, end); `p` then points past its
// end. On any other line `p` stays where it was.
bool ReadWrittenLine(const char*& p, const char* end, std::string_view prefix, char separator, MouseEvent& event) {
    // Work goes on in `q`, and `p` is set only once the line end is found, so a refused line is
    // left whole for another reader.
    const char* q = p;
    if (static_cast<std::size_t>(end - q) < prefix.size()) return false;
    // A few characters at most: compared here rather than through a library call.
    for (char c : prefix) {
        if (*q++ != c) return false;
    }
    // The last test guards the read of *q below when the text ends right after the third
    // separator.
    if (!TakeNumber(q, end, separator, event.time) || !TakeNumber(q, end, separator, event.x) ||
        !TakeNumber(q, end, separator, event.y) || q == end) {
        return false;
    }
    if (StartsNumber(*q)) {
        const auto [next, error] = std::from_chars(q, end, event.action);
        if (error != std::errc()) return false;
        q = next;
    } else {
        std::size_t nameLength = 0;
        const std::optional<std::int32_t> named = ActionNamedAt(q, end, nameLength);
        if (!named) return false;
        event.action = *named;
        q += nameLength;
    }
    if (q < end && *q == '\r') ++q;
    // A line without its "\n" is refused even if its fields look complete, because the text may
    // stop inside a line: an action of 12 could be the start of 123.
    if (q == end || *q != '\n') return false;
    p = q + 1;
    return true;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view field) { return ParseWhole<std::int32_t>(field); }

// Script numbers count from 1, so 0 is refused like malformed text.
std::optional<std::uint64_t> ParseScriptNumber(std::string_view field) {
    const std::optional<std::uint64_t> number = ParseWhole<std::uint64_t>(field);
    if (!number || *number == 0) return std::nullopt;
    return number;
}

std::optional<std::int32_t> ParseAction(std::string_view field) {
    // A name never starts like a number, so each field is tried one way only.
    if (!field.empty() && StartsNumber(field.front())) return ParseInt32(field);
    return ActionFromName(field);
}

// Fields are checked from left to right, so with two present a bad x is reported before the
// missing y. A missing field is placed at the end of the line, with `missing` as its text if
// given. Each start must point into `line`, or the column would be wrong. Fields after the fourth
// are not looked at.
MouseEvent ReadEventFields(const LineReader& reader, std::string_view line, const LineField* fields,
                           std::size_t present, const char* missing) {
    std::int32_t values[kEventFieldCount] = {};
    for (std::size_t i = 0; i < kEventFieldCount; ++i) {
        if (i >= present) reader.Fail(line, line.data() + line.size(), missing != nullptr ? missing : kExpected[i]);
        const std::optional<std::int32_t> value =
            i + 1 == kEventFieldCount ? ParseAction(fields[i].text) : ParseInt32(fields[i].text);
        if (!value) reader.Fail(line, fields[i].start, kExpected[i]);
        values[i] = *value;
    }
    return MouseEvent{values[0], values[1], values[2], values[3]};
}

// Appends to `events` and keeps what is there. With an empty prefix and ',' the text
// "1,2,3,move\n4,5" adds one event, returns 1 and sets `length` to 11, the start of the unfinished
// line. The two results fit LineReader::TakeLines.
std::size_t ReadWrittenEvents(std::string_view text, std::string_view prefix, char separator,
                              std::vector<MouseEvent>& events, std::size_t& length) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t lines = 0;
    // Reused for each line. A refused line may leave it half overwritten, but it is stored only
    // after a full read.
    MouseEvent event{};
    while (ReadWrittenLine(p, end, prefix, separator, event)) {
        events.push_back(event);
        ++lines;
    }
    length = static_cast<std::size_t>(p - text.data());
    return lines;
}

void WriteEventFields(TextWriter& writer, const MouseEvent& event, char separator) {
    writer.AppendNumber(static_cast<std::int64_t>(event.time));
    writer.Append(separator);
    writer.AppendNumber(static_cast<std::int64_t>(event.x));
    writer.Append(separator);
    writer.AppendNumber(static_cast<std::int64_t>(event.y));
    writer.Append(separator);
    const std::string_view name = ActionName(event.action);
    // An action without a name is written as its number, which ParseAction recognizes by its first
    // character.
    if (name.empty()) {
        writer.AppendNumber(static_cast<std::int64_t>(event.action));
    } else {
        writer.Append(name);
    }
}
