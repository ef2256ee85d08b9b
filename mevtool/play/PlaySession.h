#pragma once

#include <memory>

#include "player/ReplayEvents.h"

// The system's side of `mevtool play`: real cursor moves and button events, a monotonic
// clock in nanoseconds, one wait per event that a stop ends at once, and the stop
// itself, which Esc (also with Shift, Ctrl or Alt held, and swallowed) and Ctrl+C request.
// While it lives it holds Esc for itself and shows what the system shows while Pelagon plays.
class PlaySession : public ReplayEnvironment {
public:
    // Stops the play as Esc would.
    virtual void RequestStop() = 0;
};

// Opens this system's session; ToolError (exit status 2) saying why when there is nothing to
// play on, in which case nothing was injected.
std::unique_ptr<PlaySession> OpenPlaySession();
