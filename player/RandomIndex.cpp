#include "player/RandomIndex.h"

#include <chrono>

namespace {

std::uint64_t SplitMix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t ReadRandomDevice() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

std::uint64_t ReadHighResolutionClock() {
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

// Constant-initialised, so a first call from any thread finds it ready.
OnceSeededIndexSource g_randomIndexSource(&MakeRandomSeed);

}  // namespace

std::int32_t OnceSeededIndexSource::Next(std::int32_t n) {
    // A non-positive count must neither create nor advance the generator.
    if (n < 1) return 0;
    std::call_once(m_seeded, [this] { m_generator.emplace(m_seedSource()); });
    return RandomIndexWith(n, *m_generator);
}

std::int32_t RandomIndex(std::int32_t n) { return g_randomIndexSource.Next(n); }

std::uint32_t MixFallbackSeed(std::uint64_t clockTicks, std::uint32_t processId) {
    // Two programs started in the same clock tick still get different seeds.
    const std::uint64_t mixed = SplitMix64(clockTicks ^ SplitMix64(processId));
    return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

std::uint32_t MakeRandomSeedWith(RandomDeviceRead readDevice, FallbackClockRead readClock) {
    try {
        return readDevice();
    } catch (...) {
        return MixFallbackSeed(readClock(), CurrentProcessIdForSeed());
    }
}

std::uint32_t MakeRandomSeed() {
    return MakeRandomSeedWith(&ReadRandomDevice, &ReadHighResolutionClock);
}
