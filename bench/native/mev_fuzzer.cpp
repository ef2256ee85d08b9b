// libFuzzer target for the .mev reader. For every input it checks what a load
// promises: no crash, success only when the leading bytes form a whole file, and on
// failure exactly the scripts that were complete, as they stand in the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "model/MevFormat.h"
#include "tests/native/MemoryStreams.h"

namespace {

// Not assert(): the target is built with NDEBUG in release configurations.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "mev_fuzzer: property broken: %s\n", what);
        std::abort();
    }
}

// What the list holds before a load, so a load that must leave it alone can be seen
// to have done so.
const ScriptList& Earlier() {
    static const ScriptList earlier = {{{7, -1, -2, MouseAction::RightUp}}, {}};
    return earlier;
}

std::uint32_t WordAt(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

Bytes Encode(const ScriptList& scripts) {
    MemorySink sink;
    Require(WriteMev(scripts, sink), "writing to memory cannot fail");
    return sink.bytes;
}

bool IsPrefixOf(const ScriptList& part, const ScriptList& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A load that stopped early after the complete scripts of `loaded` must have stopped
// because the next script record did not fit in the first `available` bytes.
void RequireStoppedAtIncompleteRecord(const Bytes& input, std::size_t available,
                                      const ScriptList& loaded, const char* what) {
    const Bytes encoded = Encode(loaded);
    // Past the count word, the complete scripts are the input's own bytes, in order.
    Require(encoded.size() <= available, what);
    Require(std::equal(encoded.begin() + 4, encoded.end(), input.begin() + 4), what);
    Require(loaded.size() < WordAt(input, 0), what);
    const std::size_t rest = available - encoded.size();
    if (rest >= 4) {
        const std::uint64_t eventBytes = std::uint64_t{16} * WordAt(input, encoded.size());
        Require(rest - 4 < eventBytes, what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

    ScriptList loaded = Earlier();
    MemorySource source(input);
    const MevLoadResult result = ReadMev(loaded, source);
    Require(result != MevLoadResult::ReadError, "a memory source reports no read error");

    if (size < 4) {
        Require(result == MevLoadResult::Truncated, "fewer than 4 bytes fail");
        Require(loaded == Earlier(), "fewer than 4 bytes leave the list as it was");
    } else if (result == MevLoadResult::Ok) {
        const Bytes encoded = Encode(loaded);
        Require(encoded.size() <= size &&
                    std::equal(encoded.begin(), encoded.end(), input.begin()),
                "a successful load saves back to exactly the input's leading bytes");
    } else {
        RequireStoppedAtIncompleteRecord(input, size, loaded,
                                         "a failed load keeps exactly the complete scripts");
    }

    // Short reads that split words across blocks must change nothing.
    const std::size_t chunk = 1 + size % 7;
    ScriptList chunked = Earlier();
    MemorySource chunkedSource(input, chunk);
    Require(ReadMev(chunked, chunkedSource) == result && chunked == loaded,
            "the size of each read does not change the outcome");

    // A device error halfway: the same load up to the point of the error.
    const std::size_t failAt = size / 2;
    ScriptList cut = Earlier();
    MemorySource failing(input, kWhole, failAt);
    const MevLoadResult cutResult = ReadMev(cut, failing);
    if (result == MevLoadResult::Ok && Encode(loaded).size() <= failAt) {
        Require(cutResult == MevLoadResult::Ok && cut == loaded,
                "an error after the last needed byte does not matter");
    } else {
        Require(cutResult == MevLoadResult::ReadError, "an error before the end is reported");
        if (failAt < 4) {
            Require(cut == Earlier(), "an error before the count leaves the list as it was");
        } else {
            Require(IsPrefixOf(cut, loaded), "an error keeps a prefix of the full load");
            RequireStoppedAtIncompleteRecord(input, failAt, cut,
                                             "an error keeps exactly the scripts before it");
        }
    }
    return 0;
}
