#include "mevtool/record/RecordSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "mevtool/ToolError.h"
#include "mevtool/system/MonotonicClockPosix.h"
#include "mevtool/x11/CaptionX11.h"
#include "mevtool/x11/DisplayName.h"
#include "mevtool/x11/EscapeWatch.h"
#include "mevtool/x11/StopSignals.h"
#include "model/MouseEvent.h"

namespace {

// Xlib calls exit() once a connection breaks unless the exit handler returns; the connection
// is then dead and every later call on it returns at once, so the recording can still be kept.
int IgnoreLostConnection(Display*) { return 0; }
void NoteLostConnection(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

std::int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

// Records through the RECORD extension: the server hands over every core device event as it
// processes it, with its root position and time, whichever window or grab receives it, and
// the event itself goes on unchanged. The context is made on one connection and its data
// read on a second, as the extension requires. Esc is held from the other programs by the
// EscapeWatch on the first connection; the recorded stream itself tells where it came among
// the pointer's events, so nothing after it is kept.
class X11RecordSession : public RecordSession {
public:
    X11RecordSession() {
        m_name = RequiredDisplayName();
        m_control = XOpenDisplay(nullptr);
        if (m_control == nullptr) throw ToolError("cannot open display " + m_name);
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(m_control, &major, &minor)) {
            Close();
            throw ToolError("display " + m_name + " has no RECORD extension to record through");
        }
        m_data = XOpenDisplay(nullptr);
        if (m_data == nullptr || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            Close();
            throw ToolError("cannot open display " + m_name);
        }
        try {
            m_escapeWatch = std::make_unique<EscapeWatch>(m_control, m_name, "a recording");
            m_stopSignals = std::make_unique<StopSignals>();
        } catch (...) {
            m_stopSignals.reset();
            m_escapeWatch.reset();
            Close();
            throw;
        }
        m_escape = XKeysymToKeycode(m_control, XK_Escape);
        if (!CreateContext()) {
            m_stopSignals.reset();
            m_escapeWatch.reset();
            Close();
            throw ToolError("display " + m_name + " refused a recording context");
        }
        m_previousIoHandler = XSetIOErrorHandler(&IgnoreLostConnection);
        XSetIOErrorExitHandler(m_control, &NoteLostConnection, &m_lost);
        XSetIOErrorExitHandler(m_data, &NoteLostConnection, &m_lost);
    }

    ~X11RecordSession() override {
        m_caption.reset();
        m_stopSignals.reset();
        if (m_lost) {
            // It would give Esc back through the broken connection.
            [[maybe_unused]] EscapeWatch* abandoned = m_escapeWatch.release();
        } else {
            if (m_context != 0) XRecordFreeContext(m_control, m_context);
            m_escapeWatch.reset();
        }
        Close();
        XSetIOErrorHandler(m_previousIoHandler);
    }

    RecordEnd Record(const std::function<void(const MouseEvent&)>& sink) override {
        m_sink = &sink;
        if (!XRecordEnableContextAsync(m_data, m_context, &X11RecordSession::Intercept,
                                       reinterpret_cast<XPointer>(this))) {
            m_trouble = "display " + m_name + " would not start the recording";
            return RecordEnd::Trouble;
        }
        XFlush(m_data);
        m_startMs = MonotonicMs();

        pollfd watched[4] = {{ConnectionNumber(m_data), POLLIN, 0},
                             {ConnectionNumber(m_control), POLLIN, 0},
                             {m_wake[0], POLLIN, 0},
                             {m_stopSignals->Descriptor(), POLLIN, 0}};
        bool disabling = false;
        bool hungUpBefore = false;
        while (!m_ended && !m_lost) {
            XRecordProcessReplies(m_data);
            DropControlEvents();
            if (m_ended || m_lost) break;
            if (!disabling && (m_stopSeen || m_escapeNoticed || m_signalled || m_stopAsked.load())) {
                m_end = m_signalled ? RecordEnd::Signal : RecordEnd::Escape;
                // What the server has recorded until now still arrives, then the end of the data.
                XRecordDisableContext(m_control, m_context);
                XFlush(m_control);
                disabling = true;
                continue;
            }
            if (poll(watched, 4, -1) < 0 && errno != EINTR) {
                m_trouble = "cannot wait for the display's events";
                return RecordEnd::Trouble;
            }
            if ((watched[2].revents & POLLIN) != 0) {
                char bytes[64];
                while (read(m_wake[0], bytes, sizeof bytes) > 0) {
                }
            }
            if ((watched[3].revents & POLLIN) != 0 && m_stopSignals->Take() != 0) m_signalled = true;
            // A connection that hung up is read to its end first, so the events the server sent
            // before it went are kept; Xlib then finds it broken. Should it not, a second hang-up
            // in a row ends the recording rather than the loop spinning.
            const bool hungUp = ((watched[0].revents | watched[1].revents) & (POLLHUP | POLLERR)) != 0;
            if (hungUp && hungUpBefore) m_lost = true;
            hungUpBefore = hungUp;
        }
        if (m_lost) {
            m_trouble = "the connection to display " + m_name + " was lost";
            return RecordEnd::Trouble;
        }
        return m_end.value_or(RecordEnd::Escape);
    }

    std::string TroubleReason() const override { return m_trouble; }

    void RequestStop() override {
        m_stopAsked = true;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
    }

private:
    static void Intercept(XPointer self, XRecordInterceptData* data) {
        static_cast<X11RecordSession*>(static_cast<void*>(self))->Take(*data);
        XRecordFreeData(data);
    }

    void Take(const XRecordInterceptData& data) {
        if (data.category == XRecordEndOfData) {
            m_ended = true;
            return;
        }
        // Shown once the server records, so what the caption says is true.
        if (data.category == XRecordStartOfData) {
            if (!m_caption) m_caption.emplace("REC (Esc to stop)");
            return;
        }
        if (data.category != XRecordFromServer || data.data_len * 4 < sizeof(xEvent) || m_stopSeen) return;
        const xEvent& event = *reinterpret_cast<const xEvent*>(data.data);
        const int type = event.u.u.type & 0x7f;
        const std::uint8_t detail = event.u.u.detail;
        if (type == KeyPress) {
            // Esc ends the recording whatever modifiers are held; nothing after it belongs to it.
            if (detail == m_escape) m_stopSeen = true;
            return;
        }
        std::int32_t action = MouseAction::Move;
        if (type == ButtonPress || type == ButtonRelease) {
            const bool press = type == ButtonPress;
            if (detail == 1) action = press ? MouseAction::LeftDown : MouseAction::LeftUp;
            else if (detail == 3) action = press ? MouseAction::RightDown : MouseAction::RightUp;
            else return;
        } else if (type != MotionNotify) {
            return;
        }
        // The pauses between events are the server's own. The server tells its time only in
        // events (a property change carries the time of the last input, which may be long
        // past), so the wait before the first event is taken from this side's clock.
        const std::uint32_t time = event.u.keyButtonPointer.time;
        if (!m_started) {
            m_firstServerTime = time;
            m_firstEventMs = MonotonicMs() - m_startMs;
            m_started = true;
        }
        MouseEvent recorded{};
        recorded.time = static_cast<std::int32_t>(m_firstEventMs + static_cast<std::int32_t>(time - m_firstServerTime));
        recorded.x = event.u.keyButtonPointer.rootX;
        recorded.y = event.u.keyButtonPointer.rootY;
        recorded.action = action;
        (*m_sink)(recorded);
    }

    bool CreateContext() {
        XRecordRange* range = XRecordAllocRange();
        if (range == nullptr) return false;
        // Key presses too, for Esc; the buttons and moves are what is kept.
        range->device_events.first = KeyPress;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        return m_context != 0;
    }

    // The grabbed Esc presses and the raw ones, which come here also under another client's
    // keyboard grab.
    void DropControlEvents() {
        while (!m_lost && XPending(m_control) > 0) {
            XEvent event;
            XNextEvent(m_control, &event);
            if (m_escapeWatch->IsEscapePress(event)) m_escapeNoticed = true;
        }
    }

    void Close() {
        // A connection that broke is never closed: Xlib would try to talk through it.
        if (!m_lost) {
            if (m_data != nullptr) XCloseDisplay(m_data);
            if (m_control != nullptr) XCloseDisplay(m_control);
        }
        m_data = nullptr;
        m_control = nullptr;
        for (int& end : m_wake) {
            if (end >= 0) close(end);
            end = -1;
        }
    }

    std::string m_name;
    Display* m_control = nullptr;
    Display* m_data = nullptr;
    XRecordContext m_context = 0;
    KeyCode m_escape = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_stopAsked{false};
    bool m_stopSeen = false;
    bool m_escapeNoticed = false;
    bool m_signalled = false;
    bool m_ended = false;
    std::optional<RecordEnd> m_end;
    bool m_started = false;
    std::int64_t m_startMs = 0;
    std::int64_t m_firstEventMs = 0;
    std::uint32_t m_firstServerTime = 0;
    std::string m_trouble;
    const std::function<void(const MouseEvent&)>* m_sink = nullptr;
    XIOErrorHandler m_previousIoHandler = nullptr;
    std::unique_ptr<EscapeWatch> m_escapeWatch;
    std::unique_ptr<StopSignals> m_stopSignals;
    std::optional<CaptionX11> m_caption;
};

}  // namespace

std::unique_ptr<RecordSession> OpenRecordSession() { return std::make_unique<X11RecordSession>(); }
