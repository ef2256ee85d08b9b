#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>

#include "mevtool/io/ActionNames.h"
#include "model/MouseEvent.h"

class TextWriter;

// The fields of the text and CSV forms, read straight from a line reader's run of whole
// lines. Whole numbers are read with std::from_chars: in decimal, with an optional '-' and
// no '+'. Each function reads from `p`, before `limit`, and returns where the value ends,
// or nullptr when none starts at `p`; what follows is the caller's to check.

inline const char* TakeInt32(const char* p, const char* limit, std::int32_t& value) {
    const auto [next, error] = std::from_chars(p, limit, value);
    return error == std::errc() ? next : nullptr;
}

// A script number: 1 or more.
inline const char* TakeScriptNumber(const char* p, const char* limit, std::uint64_t& value) {
    const auto [next, error] = std::from_chars(p, limit, value);
    return error == std::errc() && value != 0 ? next : nullptr;
}

// An action: one of the five names, or any 32-bit value as its number. A name never starts
// like a number, so each is tried one way only.
inline const char* TakeAction(const char* p, const char* limit, std::int32_t& value) {
    if (p < limit && (*p == '-' || (*p >= '0' && *p <= '9'))) return TakeInt32(p, limit, value);
    std::size_t length = 0;
    const std::optional<std::int32_t> named = ActionNamedAt(p, limit, length);
    if (!named) return nullptr;
    value = *named;
    return p + length;
}

// The four fields of an event, in their order in every line form, and what each expects,
// for messages.
constexpr std::size_t kEventFieldCount = 4;
extern const char* const kExpectedEventField[kEventFieldCount];

// Writes an event's four fields as every line form writes them, each after the separator but
// the first, the action by its name where it has one; the line's end is the caller's.
void WriteEventFields(TextWriter& writer, const MouseEvent& event, char separator);
