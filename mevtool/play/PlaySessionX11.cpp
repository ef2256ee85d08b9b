#include "mevtool/play/PlaySession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "mevtool/ToolError.h"
#include "mevtool/x11/CaptionX11.h"
#include "model/MouseEvent.h"

namespace {

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

timespec TimespecFromNs(std::int64_t ns) {
    timespec value{};
    value.tv_sec = static_cast<time_t>(ns / 1000000000);
    value.tv_nsec = static_cast<long>(ns % 1000000000);
    return value;
}

// The one session a process has, for the signal handler.
std::atomic<bool>* g_signalPlaying = nullptr;
int g_signalWake = -1;

void OnInterrupt(int) {
    if (g_signalPlaying != nullptr) g_signalPlaying->store(false);
    if (g_signalWake >= 0) {
        const char byte = 1;
        // Nothing to do if the pipe is full: the wait has been woken already.
        [[maybe_unused]] const ssize_t written = write(g_signalWake, &byte, 1);
    }
}

// Set by the error handler while a grab is being checked.
bool g_grabRefused = false;
int NoteGrabError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) g_grabRefused = true;
    return 0;
}

std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// Injects through the XTest extension on one connection, and takes Esc with a grab on the root
// window on a second one, watched by a thread of its own: Esc stops the play at once, whatever
// the playing thread is doing, as Pelagon's keyboard hook does.
class X11PlaySession : public PlaySession {
public:
    X11PlaySession() {
        const std::string name = DisplayName();
        if (name.empty()) throw ToolError("no display: DISPLAY is not set");
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) throw ToolError("cannot open display " + name);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
            XCloseDisplay(m_display);
            throw ToolError("display " + name + " has no XTest extension to play through");
        }
        m_keys = XOpenDisplay(nullptr);
        // Where no timer can be had, the wait falls back to a timed poll.
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (m_keys == nullptr || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0 ||
            pipe2(m_quit, O_CLOEXEC | O_NONBLOCK) != 0) {
            Close();
            throw ToolError("cannot open display " + name);
        }
        GrabEscape(name);

        g_signalPlaying = &m_playing;
        g_signalWake = m_wake[1];
        struct sigaction interrupt {};
        interrupt.sa_handler = &OnInterrupt;
        sigemptyset(&interrupt.sa_mask);
        sigaction(SIGINT, &interrupt, &m_previousInterrupt);
        sigaction(SIGTERM, &interrupt, &m_previousTerminate);
        // Linux lets a sleep run 50 us past its time by default; the wait asks for its end exactly.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m_watcher = std::thread([this] { WatchEscape(); });
        m_caption.emplace("Play (Esc to stop)");
    }

    ~X11PlaySession() override {
        m_caption.reset();
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_quit[1], &byte, 1);
        if (m_watcher.joinable()) m_watcher.join();
        sigaction(SIGINT, &m_previousInterrupt, nullptr);
        sigaction(SIGTERM, &m_previousTerminate, nullptr);
        g_signalPlaying = nullptr;
        g_signalWake = -1;
        if (m_keys != nullptr && m_escape != 0) {
            XUngrabKey(m_keys, m_escape, AnyModifier, DefaultRootWindow(m_keys));
            XSync(m_keys, False);
        }
        Close();
    }

    std::uint32_t Now() override {
        m_lastReadingMs = MonotonicNs() / 1000000;
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_lastReadingMs));
    }

    void Wait(std::uint32_t ms) override {
        // Timed from the loop's last reading: the first nanosecond of the millisecond due.
        const std::int64_t due = (m_lastReadingMs + static_cast<std::int64_t>(ms)) * 1000000;
        const std::int64_t left = due - MonotonicNs();
        if (left <= 0 || !m_playing) return;
        // A signal that interrupts the wait has stopped the play or is none of its business;
        // either way the loop reads the clock and the flag again.
        pollfd waits[2] = {{m_wake[0], POLLIN, 0}, {m_timer, POLLIN, 0}};
        itimerspec at{};
        at.it_value = TimespecFromNs(due);
        // The kernel lets a poll's own time-out run late by a thousandth of it (a millisecond
        // on a one-second pause); a timer armed for the due time ends on time.
        if (m_timer >= 0 && timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
            ppoll(waits, 2, nullptr, nullptr);
            std::uint64_t expiries = 0;
            [[maybe_unused]] const ssize_t taken = read(m_timer, &expiries, sizeof expiries);
            return;
        }
        const timespec timeout = TimespecFromNs(left);
        ppoll(waits, 1, &timeout, nullptr);
    }

    bool Playing() override { return m_playing.load(); }

    void PlaceCursor(std::int32_t x, std::int32_t y) override {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }

    void InjectButton(std::int32_t action) override {
        switch (action) {
        case MouseAction::LeftDown: XTestFakeButtonEvent(m_display, 1, True, CurrentTime); break;
        case MouseAction::LeftUp: XTestFakeButtonEvent(m_display, 1, False, CurrentTime); break;
        case MouseAction::RightDown: XTestFakeButtonEvent(m_display, 3, True, CurrentTime); break;
        case MouseAction::RightUp: XTestFakeButtonEvent(m_display, 3, False, CurrentTime); break;
        default: return;
        }
        XFlush(m_display);
    }

    void RequestStop() override {
        m_playing = false;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
    }

private:
    void GrabEscape(const std::string& name) {
        m_escape = XKeysymToKeycode(m_keys, XK_Escape);
        if (m_escape == 0) {
            Close();
            throw ToolError("display " + name + " has no Esc key to stop a play with");
        }
        // Any modifier: Esc stops the play with Shift, Ctrl or Alt held too, and the grab
        // keeps every Esc press from the other programs.
        g_grabRefused = false;
        XErrorHandler previous = XSetErrorHandler(&NoteGrabError);
        XGrabKey(m_keys, m_escape, AnyModifier, DefaultRootWindow(m_keys), False, GrabModeAsync, GrabModeAsync);
        XSync(m_keys, False);
        XSetErrorHandler(previous);
        if (g_grabRefused) {
            m_escape = 0;
            Close();
            throw ToolError("another program holds the Esc key of display " + name +
                            ", so nothing could stop a play");
        }
    }

    void WatchEscape() {
        pollfd watched[2] = {{ConnectionNumber(m_keys), POLLIN, 0}, {m_quit[0], POLLIN, 0}};
        for (;;) {
            while (XPending(m_keys) > 0) {
                XEvent event;
                XNextEvent(m_keys, &event);
                if (event.type == KeyPress && event.xkey.keycode == m_escape) RequestStop();
            }
            if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
            if ((watched[1].revents & POLLIN) != 0) return;
        }
    }

    void Close() {
        if (m_display != nullptr) XCloseDisplay(m_display);
        if (m_keys != nullptr) XCloseDisplay(m_keys);
        m_display = nullptr;
        m_keys = nullptr;
        if (m_timer >= 0) close(m_timer);
        m_timer = -1;
        for (int* ends : {m_wake, m_quit}) {
            for (int i = 0; i < 2; ++i) {
                if (ends[i] >= 0) close(ends[i]);
                ends[i] = -1;
            }
        }
    }

    Display* m_display = nullptr;
    Display* m_keys = nullptr;
    KeyCode m_escape = 0;
    int m_timer = -1;
    int m_wake[2] = {-1, -1};
    int m_quit[2] = {-1, -1};
    std::atomic<bool> m_playing{true};
    std::int64_t m_lastReadingMs = 0;
    std::thread m_watcher;
    struct sigaction m_previousInterrupt {};
    struct sigaction m_previousTerminate {};
    std::optional<CaptionX11> m_caption;
};

}  // namespace

std::unique_ptr<PlaySession> OpenPlaySession() { return std::make_unique<X11PlaySession>(); }
