#pragma once

// When each step of ending a recording or a playback happened, for diagnostic builds only
// (PELAGON_DIAGNOSTICS). Such a build stamps each step with the performance counter and, once
// the dialog is back, appends one line to %TEMP%\pelagon-stops.txt with the stamps and the
// process's resources then (handles, GDI and USER objects, windows, memory), so a benchmark can
// time a stop against other programs on the same clock and watch for leaks over many stops.
// In the product these calls are empty and compile to nothing.
#include <cstddef>

enum class StopStep {
    EscSeen,        // the program's keyboard hook saw Esc
    WorkerEnded,    // the playback worker left its loop, before posting its end message
    EndHandled,     // the user-interface thread took the end message (or the stop command)
    CaptionHidden,  // the caption's ShowWindow(SW_HIDE) returned
    DialogShown,    // ShowWindow(SW_SHOW) returned
    HooksRemoved,   // the activity's hooks are gone
    Count
};

#ifdef PELAGON_DIAGNOSTICS

void MarkStopStep(StopStep step);
// Appends the line for the stop that just ended ("play" or "record") and forgets its stamps.
// events and capacity are the recording's size and reserved room (zero for a playback).
void WriteStopLog(const char* activity, std::size_t events, std::size_t capacity);

#else

inline void MarkStopStep(StopStep) {}
inline void WriteStopLog(const char*, std::size_t, std::size_t) {}

#endif
