#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Pauses.h"

// The numbers of the command line, every verb's options read by the functions here: plain
// decimal, as the text form reads its fields. Leading zeros are read as decimal (010 is
// ten, never eight), and nothing else is taken: no sign but a '-' where negatives are
// allowed, no blanks, no 0x, no exponent.

// A whole number from `lowest` to `highest`; nullopt for any other text.
std::optional<std::int64_t> ReadDecimalWhole(std::string_view text, std::int64_t lowest, std::int64_t highest);

// The value of a numeric option, or the ToolError that quotes the text and states the rule:
// `--pause: "abc" is not a whole number from 0 to 2147483647`.
std::int64_t WholeOption(const std::string& option, const std::string& text, std::int64_t lowest,
                         std::int64_t highest);

// The highest pause in ms, below the first that playback waits until Esc, and the highest
// script number (a .mev counts scripts in 32 bits). The pauses are checked here only: the
// functions they are handed to take them as read.
constexpr std::int64_t kLongestPauseOption = kFirstEndlessPause - 1;
constexpr std::int64_t kHighestScriptNumber = 4294967295;

// --script N: a script number from 1, with the same message and the note that numbers
// count from 1, as the dialog's rows do.
std::uint32_t ScriptNumberOption(const std::string& text);

// A speed factor held as an exact fraction, so "0.3" means 3/10 and not the nearest double.
struct SpeedFactor {
    std::uint64_t numerator;
    std::uint64_t denominator;
};

// --speed F: "2", "0.5", "1.25", a positive decimal from 0.1 to 100 with at most six
// decimals. Not-a-number, infinities, zero and negatives are refused by name.
SpeedFactor ParseSpeed(const std::string& text);
