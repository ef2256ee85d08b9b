#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mevtool/options/OptionNumbers.h"
#include "model/MouseEvent.h"

struct RetimeOptions {
    std::optional<SpeedFactor> speed;  // from 0.1 to 100, as ParseSpeed reads it
    std::optional<std::uint32_t> maxPause;  // ms, up to kLongestPauseOption, as the options are read
    std::optional<std::uint32_t> minPause;
};

// Each script is retimed on its own, in this order:
// 1. --speed: each time t becomes t0 + round((t - t0) / F), t0 the script's first time, with
//    t - t0 the sum of the pauses before t as playback reads them. Computed from the input's
//    times, never from the previous result, so rounding does not add up; a half rounds up.
// 2. --max-pause and --min-pause then bound every pause of that result (so they speak of the
//    output's pauses); later events move with them. --min-pause above --max-pause is refused.
// A time below its predecessor's (playback would wait until Esc) has no length to scale:
// --max-pause shortens it to MS like any longer pause, and without --max-pause it is an
// error. The format's limits are checked on the result of both steps only, so a bound brings
// back a pause the speed alone would make too long: a pause that would leave the range of a
// pause, or a time that would leave the 32-bit range (see TimelineBuilder), is an error.
ScriptList Retime(const ScriptList& scripts, const RetimeOptions& options);
