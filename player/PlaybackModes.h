#pragma once

#include <cstdint>
#include <functional>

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
