#include "mevtool/play/PlaySession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mevtool/ToolError.h"
#include "mevtool/x11/CaptionX11.h"
#include "mevtool/x11/DisplayName.h"
#include "mevtool/x11/EscapeWatch.h"
#include "mevtool/system/MonotonicClockPosix.h"
#include "mevtool/x11/LostDisplay.h"
#include "mevtool/x11/StopSignals.h"
#include "model/MouseEvent.h"

namespace {

// Injects through the XTest extension on one connection, and watches for Esc on a second one
// with a thread of its own, which also takes the signals that end a play and notices the first
// connection's loss at once: a stop comes at once, whatever the playing thread is doing, as
// Pelagon's keyboard hook makes it. A lost connection ends the play with status 2, the buttons
// the play holds released through the other connection where it still answers.
class X11PlaySession : public PlaySession {
public:
    X11PlaySession() {
        const std::string name = RequiredDisplayName();
        // The release after a lost connection runs on whichever thread noticed the loss and
        // goes through the other thread's connection.
        XInitThreads();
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
        try {
            m_lostDisplay.emplace("mevtool play", [this](Display* lost) { ReleaseAfterLoss(lost); });
            m_escapeWatch.emplace(m_keys, name, "a play");
            m_stopSignals.emplace();
        } catch (...) {
            m_stopSignals.reset();
            m_escapeWatch.reset();
            Close();
            m_lostDisplay.reset();
            throw;
        }
        // Linux lets a sleep run 50 us past its time by default; the wait asks for its end exactly.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m_watcher = std::thread([this] { Watch(); });
        m_caption.emplace("Play (Esc to stop)");
    }

    ~X11PlaySession() override {
        m_caption.reset();
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_quit[1], &byte, 1);
        if (m_watcher.joinable()) m_watcher.join();
        m_stopSignals.reset();
        m_escapeWatch.reset();
        // A connection lost while closing still ends with its own words.
        Close();
        m_lostDisplay.reset();
    }

    std::int64_t Now() override { return MonotonicNs(); }

    void Wait(std::int64_t dueNs) override {
        if (dueNs <= MonotonicNs() || !m_playing) return;
        // A signal that interrupts the wait has stopped the play or is none of its business;
        // either way the loop reads the clock and the flag again.
        pollfd waits[2] = {{m_wake[0], POLLIN, 0}, {m_timer, POLLIN, 0}};
        itimerspec at{};
        at.it_value = TimespecFromNs(dueNs);
        // The kernel lets a poll's own time-out run late by a thousandth of it (a millisecond
        // on a one-second pause); a timer armed for the due instant ends on time.
        if (m_timer >= 0 && timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
            ppoll(waits, 2, nullptr, nullptr);
            std::uint64_t expiries = 0;
            [[maybe_unused]] const ssize_t taken = read(m_timer, &expiries, sizeof expiries);
            return;
        }
        const std::int64_t left = dueNs - MonotonicNs();
        if (left <= 0) return;
        const timespec timeout = TimespecFromNs(left);
        ppoll(waits, 1, &timeout, nullptr);
    }

    bool Playing() override { return m_playing.load(); }

    void PlaceCursor(std::int32_t x, std::int32_t y) override {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }

    void InjectButton(std::int32_t action) override {
        // A release after a lost connection waits for a press on its way, so none follows it.
        std::lock_guard<std::recursive_timed_mutex> lock(m_injecting);
        switch (action) {
        case MouseAction::LeftDown: m_leftHeld = true; XTestFakeButtonEvent(m_display, 1, True, CurrentTime); break;
        case MouseAction::LeftUp: m_leftHeld = false; XTestFakeButtonEvent(m_display, 1, False, CurrentTime); break;
        case MouseAction::RightDown: m_rightHeld = true; XTestFakeButtonEvent(m_display, 3, True, CurrentTime); break;
        case MouseAction::RightUp: m_rightHeld = false; XTestFakeButtonEvent(m_display, 3, False, CurrentTime); break;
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
    void Watch() {
        // The injecting connection is only watched for its end: what it reads is Xlib's business
        // on the playing thread.
        pollfd watched[4] = {{ConnectionNumber(m_keys), POLLIN, 0},
                             {m_quit[0], POLLIN, 0},
                             {m_stopSignals->Descriptor(), POLLIN, 0},
                             {ConnectionNumber(m_display), POLLRDHUP, 0}};
        for (;;) {
            while (XPending(m_keys) > 0) {
                XEvent event;
                XNextEvent(m_keys, &event);
                if (m_escapeWatch->IsEscapePress(event)) RequestStop();
            }
            if (poll(watched, 4, -1) < 0 && errno != EINTR) return;
            if ((watched[1].revents & POLLIN) != 0) return;
            if ((watched[2].revents & POLLIN) != 0 && m_stopSignals->Take() != 0) RequestStop();
            if ((watched[3].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) LostDisplay::End(m_display);
        }
    }

    void ReleaseAfterLoss(Display* lost) {
        std::unique_lock<std::recursive_timed_mutex> lock(m_injecting, std::defer_lock);
        // Not held for long but by a playing thread that lost its own connection too and waits
        // in the handler for this end; then no press of its own is on its way.
        [[maybe_unused]] const bool taken = lock.try_lock_for(std::chrono::seconds(1));
        Display* through = lost == m_display ? m_keys : m_display;
        if (through == nullptr) return;
        if (m_leftHeld) XTestFakeButtonEvent(through, 1, False, CurrentTime);
        if (m_rightHeld) XTestFakeButtonEvent(through, 3, False, CurrentTime);
        XSync(through, False);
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
    int m_timer = -1;
    int m_wake[2] = {-1, -1};
    int m_quit[2] = {-1, -1};
    std::atomic<bool> m_playing{true};
    std::recursive_timed_mutex m_injecting;
    std::atomic<bool> m_leftHeld{false};
    std::atomic<bool> m_rightHeld{false};
    std::optional<LostDisplay> m_lostDisplay;
    std::optional<EscapeWatch> m_escapeWatch;
    std::optional<StopSignals> m_stopSignals;
    std::thread m_watcher;
    std::optional<CaptionX11> m_caption;
};

}  // namespace

std::unique_ptr<PlaySession> OpenPlaySession() { return std::make_unique<X11PlaySession>(); }
