#pragma once

#include <signal.h>

#include <utility>
#include <vector>

// While it lives, every signal whose default would end or suspend the process (SIGHUP from a
// closed terminal, Ctrl+C, Ctrl+\, Ctrl+Z, SIGTERM, SIGUSR1, SIGALRM, ...) is caught and its
// number written to a pipe: the activity that holds the desktop's input reads it on a thread of
// its own, releases what it holds and ends, as no Xlib call may be made in a signal handler.
// A signal that was ignored stays ignored (nohup's SIGHUP, the entry point's SIGPIPE); the
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, ...) keep their default, as returning from
// them would only repeat them. One at a time in a process.
class StopSignals {
public:
    // ToolError when no pipe can be had.
    StopSignals();
    // Every disposition as it was before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal has come: poll it beside the display's connection.
    int Descriptor() const { return m_pipe[0]; }
    // The number of a signal that came and was not taken yet, or 0.
    int Take();

private:
    int m_pipe[2] = {-1, -1};
    std::vector<std::pair<int, struct sigaction>> m_previous;
};
