#include "player/PlaybackModes.h"

#include <cstddef>

#include "model/Pauses.h"
#include "player/HeldButtons.h"

// Every mode plays through HeldButtons and releases what is still down once it ends, for
// whatever reason; between the passes of a repeat nothing is added to the script.

void PlaySelectedOnce(const MouseScript& current, ReplayEnvironment& env) {
    HeldButtons play(env);
    std::int64_t lastTick = 0;
    ReplayEvents(current, lastTick, play);
    play.ReleaseAll();
}

void PlaySelectedLoop(const MouseScript& current, ReplayEnvironment& env) {
    HeldButtons play(env);
    std::int64_t lastTick = 0;
    // lastTick carries over, so each pass begins right after the previous one ended.
    while (play.Playing()) ReplayEvents(current, lastTick, play);
    play.ReleaseAll();
}

void PlayRandomOnce(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env) {
    HeldButtons play(env);
    std::int64_t lastTick = 0;
    const std::int32_t index = chooseIndex(scriptCount);
    const MouseScript chosen = scripts[static_cast<std::size_t>(index)];
    ReplayEvents(chosen, lastTick, play);
    play.ReleaseAll();
}

void PlayRandomLoop(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env) {
    HeldButtons play(env);
    std::int64_t lastTick = 0;
    while (play.Playing()) {
        const std::int32_t index = chooseIndex(scriptCount);
        // A stop that came during the choice must not start another script.
        if (!play.Playing()) break;
        const MouseScript chosen = scripts[static_cast<std::size_t>(index)];
        ReplayEvents(chosen, lastTick, play);
    }
    play.ReleaseAll();
}

bool TakesNoTime(const MouseScript& script) {
    for (std::size_t i = 1; i < script.size(); ++i) {
        if (PauseBetween(script[i - 1].time, script[i].time) != 0) return false;
    }
    return true;
}

std::optional<std::size_t> FirstTakingNoTime(const ScriptList& scripts) {
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (TakesNoTime(scripts[i])) return i;
    }
    return std::nullopt;
}
