#pragma once

// When each step of ending a recording or a playback happened, stamped with the performance
// counter; once the dialog is back, one line with the stamps and the process's resources then
// (handles, GDI and USER objects, windows, memory) goes to %TEMP%\pelagon-stops.txt, so a
// benchmark can time a stop against other programs on the same clock and watch for leaks
// over many stops.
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

void MarkStopStep(StopStep step);
// Appends the line for the stop that just ended ("play" or "record") and forgets its stamps.
// events and capacity are the recording's size and reserved room (zero for a playback).
void WriteStopLog(const char* activity, std::size_t events, std::size_t capacity);
