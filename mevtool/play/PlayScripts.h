#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/MouseEvent.h"
#include "player/PlaybackModes.h"
#include "player/ReplayEvents.h"

// What `mevtool play` plays: passes of one script, or of a script chosen at random for each
// pass as Random Script chooses, one right after the other as the dialog's repeat modes play.
struct PlayPlan {
    // The script of every pass (an index), or none: each pass draws one.
    std::optional<std::size_t> script;
    // 0: until stopped.
    std::uint64_t passes = 1;
};

// How far a play has come, written by the playing thread and read by the one that shows it.
struct PlayProgress {
    std::atomic<std::uint64_t> pass{0};     // from 1; 0 before the first
    std::atomic<std::size_t> script{0};     // the index of the pass's script
    std::atomic<std::size_t> released{0};   // events of this pass released so far
};

// The script that would make `plan` replay without a pause, if one does: a plan of more than
// one pass whose script takes no time (TakesNoTime), or, when each pass draws its script, the
// first script of the list that takes no time, since any draw may pick it. A single pass is
// never refused.
std::optional<std::size_t> ScriptRepeatedWithoutPause(const ScriptList& scripts, const PlayPlan& plan);

// Plays `plan` over `scripts` through the player's loop, then releases every button it left
// down. True when every pass played to its end, false when a stop came first.
bool PlayScripts(const ScriptList& scripts, const PlayPlan& plan, const IndexChooser& chooseIndex,
                 ReplayEnvironment& env, PlayProgress& progress);
