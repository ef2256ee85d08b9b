#include "model/MevFormat.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

MevLoadResult FailureOf(const ArchiveReader& reader) {
    return reader.Status() == ArchiveReadStatus::ReadError ? MevLoadResult::ReadError
                                                           : MevLoadResult::Truncated;
}

bool ReadEvent(ArchiveReader& reader, MouseEvent& event) {
    return reader.ReadI32(event.time) && reader.ReadI32(event.x) && reader.ReadI32(event.y) &&
           reader.ReadI32(event.action);
}

MouseEvent DecodeEvent(const std::uint8_t* bytes) {
    return MouseEvent{ToSigned(DecodeU32(bytes)), ToSigned(DecodeU32(bytes + 4)),
                      ToSigned(DecodeU32(bytes + 8)), ToSigned(DecodeU32(bytes + 12))};
}

// Appends `eventCount` events. Whole events already in the reader's buffer are decoded
// in place, a block's worth at a time; an event cut by the buffer's edge is read word
// by word, which refills. The script grows only by events whose bytes were there.
bool ReadEvents(ArchiveReader& reader, std::uint32_t eventCount, MouseScript& script) {
    std::uint32_t remaining = eventCount;
    while (remaining > 0) {
        const std::uint8_t* records = nullptr;
        const std::size_t whole = reader.TakeBuffered(kMevEventBytes, remaining, records);
        if (whole == 0) {
            MouseEvent event{};
            if (!ReadEvent(reader, event)) {
                return false;
            }
            script.push_back(event);
            --remaining;
            continue;
        }
        // resize grows the capacity geometrically, as push_back would.
        const std::size_t first = script.size();
        script.resize(first + whole);
        MouseEvent* out = script.data() + first;
        for (std::size_t i = 0; i < whole; ++i) {
            out[i] = DecodeEvent(records + i * kMevEventBytes);
        }
        remaining -= static_cast<std::uint32_t>(whole);
    }
    return true;
}

}  // namespace

bool WriteMev(const ScriptList& scripts, ByteSink& sink) {
    ArchiveWriter writer(sink);
    // The format keeps only the low 32 bits of each count.
    writer.WriteU32(static_cast<std::uint32_t>(scripts.size()));
    for (const MouseScript& script : scripts) {
        if (writer.Failed()) {
            break;
        }
        writer.WriteU32(static_cast<std::uint32_t>(script.size()));
        for (const MouseEvent& event : script) {
            writer.WriteI32(event.time);
            writer.WriteI32(event.x);
            writer.WriteI32(event.y);
            writer.WriteI32(event.action);
        }
    }
    return writer.Close();
}

MevLoadResult ReadMev(ScriptList& scripts, ByteSource& source) {
    ArchiveReader reader(source);
    std::uint32_t scriptCount = 0;
    if (!reader.ReadU32(scriptCount)) {
        return FailureOf(reader);
    }
    scripts.clear();
    // The counts are untrusted: nothing is reserved from them, so a file claiming
    // billions of entries costs only what its bytes really hold.
    for (std::uint32_t scriptIndex = 0; scriptIndex < scriptCount; ++scriptIndex) {
        std::uint32_t eventCount = 0;
        if (!reader.ReadU32(eventCount)) {
            return FailureOf(reader);
        }
        MouseScript script;
        if (!ReadEvents(reader, eventCount, script)) {
            return FailureOf(reader);
        }
        scripts.push_back(std::move(script));
    }
    return MevLoadResult::Ok;
}
