#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

// While it lives, losing a connection to the X display (the server gone, a connection killed)
// ends the program: `release` gets the connection that was lost, to undo through another one
// what the activity holds, then "PREFIX: lost the connection to display :N" goes to standard
// error and the program exits with status 2. Without it Xlib prints its own words and exits
// with 1, which would read as "stopped". Xlib's handler must not return, so this is the last
// place that can release anything. One at a time in a process; Xlib must be thread-safe
// (XInitThreads) when `release` uses a connection another thread uses.
class LostDisplay {
public:
    using Release = std::function<void(Display* lost)>;
    LostDisplay(std::string prefix, Release release);
    // Xlib's handler as it was.
    ~LostDisplay();
    LostDisplay(const LostDisplay&) = delete;
    LostDisplay& operator=(const LostDisplay&) = delete;

    // The same end for a loss noticed outside Xlib: a connection's socket hung up. The first
    // thread to come here ends the program; any other waits for that end.
    [[noreturn]] static void End(Display* lost);

private:
    XIOErrorHandler m_previous = nullptr;
};
