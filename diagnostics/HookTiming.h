#pragma once

// Timing of the recording's mouse hook: the performance counter on entry to every call, once
// the event is handled and on leaving (the program's MouseHookCall), written to
// %TEMP%\pelagon-hook-timing.txt when the recording stops.

// Forgets the calls of an earlier recording.
void HookTimingStart();
// The three moments of one call of the hook.
void HookCallEntered();
void HookCallHandled();
void HookCallLeft();
// Writes "frequency F", "calls N", then one line per call: the counter on entry, the
// ticks until the event was handled and the ticks until the procedure returned.
void HookTimingReport();
