#pragma once

#include <cstddef>

#include "model/Archive.h"
#include "model/MouseEvent.h"

// The layout's sizes in bytes: a count (of scripts, or of one script's events) and an event.
constexpr std::size_t kMevCountBytes = 4;
constexpr std::size_t kMevEventBytes = 16;

// Writes the whole list as a .mev stream: script count, then per script its event
// count and 16-byte records, all little-endian 32-bit words. True only when every byte
// reached the sink.
bool WriteMev(const ScriptList& scripts, ByteSink& sink);

enum class MevLoadResult {
    Ok,         // all scripts read; trailing bytes ignored
    Truncated,  // the data ended early
    ReadError,  // the source reported an error
};

// Replaces `scripts` with what the stream holds. The list is cleared only once the
// script count has been read; on failure it keeps the scripts completed before it.
// Nothing is reserved from the counts, so memory follows the bytes really read.
MevLoadResult ReadMev(ScriptList& scripts, ByteSource& source);
