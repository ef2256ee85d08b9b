#pragma once

// Timing of the recording's mouse hook: the performance counter on entry to every call, once
// the event is handled and on leaving (diagnostics::MouseHookCall), written to
// %TEMP%\pelagon-hook-timing.txt when the recording stops.

// Forgets the calls of an earlier recording.
void HookTimingStart();
// Writes "frequency F", "calls N", then one line per call: the counter on entry, the
// ticks until the event was handled and the ticks until the procedure returned.
void HookTimingReport();
