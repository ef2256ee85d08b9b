#include "mevtool/x11/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "mevtool/ToolError.h"

namespace {

std::atomic<int> g_stopPipe{-1};

void OnStopSignal(int number) {
    const int saved = errno;
    const int descriptor = g_stopPipe.load();
    if (descriptor >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        // A full pipe already holds a stop for the reader.
        [[maybe_unused]] const ssize_t written = write(descriptor, &byte, 1);
    }
    errno = saved;
}

// Those whose default action ends the process (Term or Core in signal(7)) or stops it, less the
// faults, which come from the program's own instructions, and SIGKILL and SIGSTOP, which no
// program can catch.
std::vector<int> EndingSignals() {
    std::vector<int> numbers = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT,
                                SIGPIPE, SIGTSTP,   SIGTTIN, SIGTTOU};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
    return numbers;
}

}  // namespace

StopSignals::StopSignals() {
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw ToolError("cannot make a pipe for the stop signals: " + std::string(strerror(errno)));
    }
    g_stopPipe = m_pipe[1];
    struct sigaction caught {};
    caught.sa_handler = &OnStopSignal;
    sigfillset(&caught.sa_mask);
    for (int number : EndingSignals()) {
        struct sigaction previous {};
        if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        // A write of the progress line goes on after the signal, but the background read or
        // write that raised SIGTTIN or SIGTTOU would only raise it again if restarted.
        caught.sa_flags = number == SIGTTIN || number == SIGTTOU ? 0 : SA_RESTART;
        if (sigaction(number, &caught, nullptr) == 0) m_previous.emplace_back(number, previous);
    }
}

StopSignals::~StopSignals() {
    for (const auto& [number, previous] : m_previous) sigaction(number, &previous, nullptr);
    g_stopPipe = -1;
    for (int& end : m_pipe) {
        if (end >= 0) close(end);
        end = -1;
    }
}

int StopSignals::Take() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = read(m_pipe[0], &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}
