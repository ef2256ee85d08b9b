#pragma once

#include <functional>

// The console's control handler of `mevtool.exe play` and `record`, one for the process. From
// the install on, every control event stops the activity through `requestStop`; after a close,
// a logoff or a shutdown it also holds the process until the activity is done or the system's
// grace is nearly over (ConsoleStop).
void InstallConsoleControlHandler(std::function<void()> requestStop);

// The activity is done (a play has released what it held, a recording is written): a handler
// waiting returns, and the handler is removed. Done in that order because Wine calls the
// handlers under the lock that the removal takes, so the removal waits for a handler that is
// waiting.
void RemoveConsoleControlHandler();
