#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <type_traits>

// Lemire's nearly divisionless uniform index in [0, n - 1] for 0 < n < 2^bits, over
// any unsigned word type with a twice-as-wide product type, so the method can also be
// checked exhaustively on a small word. `draw` returns a fresh uniform Word each call.
template <class Word, class Wide, class Draw>
Word LemireIndex(Word n, Draw&& draw) {
    static_assert(std::is_unsigned<Word>::value && std::is_unsigned<Wide>::value,
                  "unsigned words only");
    static_assert(sizeof(Wide) >= 2 * sizeof(Word), "product must not overflow");
    constexpr int bits = std::numeric_limits<Word>::digits;
    Wide m = static_cast<Wide>(static_cast<Word>(draw())) * n;
    Word low = static_cast<Word>(m);
    if (low < n) {
        const Word threshold = static_cast<Word>(static_cast<Word>(0 - n) % n);
        while (low < threshold) {
            m = static_cast<Wide>(static_cast<Word>(draw())) * n;
            low = static_cast<Word>(m);
        }
    }
    return static_cast<Word>(m >> bits);
}

// The index for a signed count as the player uses it: 0 without drawing for n < 1.
template <class Draw>
std::int32_t RandomIndexWith(std::int32_t n, Draw&& draw) {
    if (n < 1) return 0;
    return static_cast<std::int32_t>(
        LemireIndex<std::uint32_t, std::uint64_t>(static_cast<std::uint32_t>(n), draw));
}

// An MT19937 that is created and seeded on the first call with n >= 1 and only
// advanced afterwards. RandomIndex uses one process-wide instance; tests make their own
// with a fixed seed source.
class OnceSeededIndexSource {
public:
    using SeedSource = std::uint32_t (*)();

    constexpr explicit OnceSeededIndexSource(SeedSource seedSource) : m_seedSource(seedSource) {}
    OnceSeededIndexSource(const OnceSeededIndexSource&) = delete;
    OnceSeededIndexSource& operator=(const OnceSeededIndexSource&) = delete;

    // Seeding is safe against concurrent first calls; the draws after it are not locked.
    std::int32_t Next(std::int32_t n);

private:
    SeedSource m_seedSource;
    std::once_flag m_seeded;
    std::optional<std::mt19937> m_generator;
};

// A uniform index in [0, n - 1] (0 for n < 1) from one process-wide MT19937, seeded
// once per run from the system's random device on the first call with n >= 1.
std::int32_t RandomIndex(std::int32_t n);

// The seed the generator starts from: the random device's value, or, when the device
// cannot deliver, a value mixed from the high-resolution clock and the process id.
std::uint32_t MakeRandomSeed();
std::uint32_t MixFallbackSeed(std::uint64_t clockTicks, std::uint32_t processId);

// MakeRandomSeed with the device read and the clock read supplied. Only an exception
// from the device selects the fallback: a device may report no entropy and still be good.
using RandomDeviceRead = std::uint32_t (*)();
using FallbackClockRead = std::uint64_t (*)();
std::uint32_t MakeRandomSeedWith(RandomDeviceRead readDevice, FallbackClockRead readClock);

// Provided per platform (GetCurrentProcessId on Windows, getpid elsewhere).
std::uint32_t CurrentProcessIdForSeed();
