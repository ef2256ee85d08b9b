#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Telling a file that is not a .mev from a .mev cut short, for a file Load refused. A .mev
// has no mark of its own, so the judgement is kept to what a real recording never is:
// - text: its first four bytes, read as the number of scripts, are at least 0x09090909, so
//   the file would need over 600 MB of counts alone, and no recording is text;
// - other data: it declares 2^24 or more scripts, or events in one script, and most of the
//   events its first bytes would hold have an action that is not a move or a button flag.
// Anything else is read as a .mev, cut short or not, so every file Load accepts stays one.

// What the file reads as, for the message "NAME is not a .mev file (HINT)", or empty when
// it may be a .mev. `head` is the file's first bytes (all of them for a small file),
// `byteCount` its size; call it only for a file Load refused.
std::string OtherFileHint(std::string_view head, std::uint64_t byteCount);

// How many of a file's first bytes OtherFileHint looks at.
constexpr std::size_t kOtherFileHeadBytes = 65536;
