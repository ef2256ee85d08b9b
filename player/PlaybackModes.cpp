#include "player/PlaybackModes.h"

#include <cstddef>

void PlaySelectedOnce(const MouseScript& current, ReplayEnvironment& env) {
    std::uint32_t lastTick = 0;
    ReplayEvents(current, lastTick, env);
}

void PlaySelectedLoop(const MouseScript& current, ReplayEnvironment& env) {
    std::uint32_t lastTick = 0;
    if (!env.Playing()) return;
    // lastTick carries over, so each pass begins right after the previous one ended.
    do {
        ReplayEvents(current, lastTick, env);
    } while (env.Playing());
}

void PlayRandomOnce(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env) {
    std::uint32_t lastTick = 0;
    const std::int32_t index = chooseIndex(scriptCount);
    const MouseScript chosen = scripts[static_cast<std::size_t>(index)];
    ReplayEvents(chosen, lastTick, env);
}

void PlayRandomLoop(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env) {
    std::uint32_t lastTick = 0;
    while (env.Playing()) {
        const std::int32_t index = chooseIndex(scriptCount);
        // A stop that came during the choice must not start another script.
        if (!env.Playing()) break;
        const MouseScript chosen = scripts[static_cast<std::size_t>(index)];
        ReplayEvents(chosen, lastTick, env);
    }
}
