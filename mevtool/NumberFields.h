#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers of the text forms, read with std::from_chars: the whole field must be the
// number, in decimal, with an optional '-' and no '+'.
std::optional<std::int32_t> ParseInt32(std::string_view field);
// A script number: 1 or more.
std::optional<std::uint64_t> ParseScriptNumber(std::string_view field);
// An action: one of the five names or any 32-bit value as its number.
std::optional<std::int32_t> ParseAction(std::string_view field);

// The words of the messages that say what was expected.
inline constexpr const char kExpectedTime[] =
    "expected a time in ms, a whole number from -2147483648 to 2147483647";
inline constexpr const char kExpectedX[] = "expected x, a whole number from -2147483648 to 2147483647";
inline constexpr const char kExpectedY[] = "expected y, a whole number from -2147483648 to 2147483647";
inline constexpr const char kExpectedAction[] =
    "expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
    "-2147483648 to 2147483647";
