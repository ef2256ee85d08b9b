#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/MouseEvent.h"
#include "player/ReplayEvents.h"

// The bodies of the four playback workers, without the thread and the end message.
// `chooseIndex` is RandomIndex in the program and a scripted sequence in tests.
using IndexChooser = std::function<std::int32_t(std::int32_t)>;

void PlaySelectedOnce(const MouseScript& current, ReplayEnvironment& env);
void PlaySelectedLoop(const MouseScript& current, ReplayEnvironment& env);
void PlayRandomOnce(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env);
void PlayRandomLoop(const ScriptList& scripts, std::int32_t scriptCount,
                    const IndexChooser& chooseIndex, ReplayEnvironment& env);

// A repeat plays each pass right after the one before, so a script that takes no time (no
// events, one, or all at one time: every pause 0 as playback waits it) would be replayed with
// no pause at all, its clicks as fast as the system takes them or, with no events, a loop
// that spins. A repeat of such a script is refused, and so is a random repeat over a list
// that holds one, since any draw may pick it. A time below its predecessor's waits until
// Esc, which is no flood. Played once, such a script is fine.
bool TakesNoTime(const MouseScript& script);

// The first script of `scripts` that takes no time, if there is one.
std::optional<std::size_t> FirstTakingNoTime(const ScriptList& scripts);
