#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/MouseEvent.h"

class LineReader;
class TextWriter;

// Whole numbers of the text forms, read with std::from_chars: the whole field must be the
// number, in decimal, with an optional '-' and no '+'.
std::optional<std::int32_t> ParseInt32(std::string_view field);
// A script number: 1 or more.
std::optional<std::uint64_t> ParseScriptNumber(std::string_view field);
// An action: one of the five names or any 32-bit value as its number.
std::optional<std::int32_t> ParseAction(std::string_view field);

// One field of a line as a form splits it: its text without separators, quotes or
// blanks, and where it begins, for messages.
struct LineField {
    std::string_view text;
    const char* start = nullptr;
};

// The four fields of an event, in their order in every line form.
constexpr std::size_t kEventFieldCount = 4;

// Reads time, x, y and action from `fields`, the first `present` of the four that the
// line has. The first field that is not its value fails through `reader` at its start,
// saying what was expected; a missing one fails at the end of the line, saying `missing`
// when given and what that field expects otherwise.
MouseEvent ReadEventFields(const LineReader& reader, std::string_view line, const LineField* fields,
                           std::size_t present, const char* missing = nullptr);

// The lines at the start of `text` that have the one shape the forms write: `prefix`, then
// time, x, y and action, each number or name directly followed by `separator` but the
// last, which ends the line with "\n" or "\r\n". Appends their events to `events` and
// returns how many lines there were, `length` their bytes; stops at the first line of
// another shape, or not ended within `text`, for ReadEventFields to read it or say what is
// wrong. Takes no line that ReadEventFields would read otherwise.
std::size_t ReadWrittenEvents(std::string_view text, std::string_view prefix, char separator,
                              std::vector<MouseEvent>& events, std::size_t& length);

// Writes an event's four fields as every line form writes them, each after the separator but
// the first, the action by its name where it has one; the line's end is the caller's.
void WriteEventFields(TextWriter& writer, const MouseEvent& event, char separator);
