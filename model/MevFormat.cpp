#include "model/MevFormat.h"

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
        for (std::uint32_t eventIndex = 0; eventIndex < eventCount; ++eventIndex) {
            MouseEvent event{};
            if (!ReadEvent(reader, event)) {
                return FailureOf(reader);
            }
            script.push_back(event);
        }
        scripts.push_back(std::move(script));
    }
    return MevLoadResult::Ok;
}
