#include "mevtool/record/RecordSession.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/UniqueOwner.h"
#include "mevtool/ToolError.h"
#include "mevtool/play/ConsoleControlHandler.h"
#include "osd/OsdWindow.h"
#include "recorder/RecordedInput.h"

namespace {

class WindowsRecordSession;
// The hook procedures have no object of their own.
WindowsRecordSession* g_session = nullptr;

// Messages to the hook thread, which owns the caption.
constexpr UINT kShowCaption = WM_APP + 1;
constexpr UINT kHideCaption = WM_APP + 2;

// Records with Pelagon's own recorder: the same low-level mouse and keyboard hooks, deciding
// the same way and timed by the same clock, on a thread of their own whose message loop serves
// them and the caption Pelagon shows while it records. The hooks only take each event and go
// on: the events reach the recording thread through a queue.
class WindowsRecordSession : public RecordSession {
public:
    WindowsRecordSession() {
        m_ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_captionDone.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!m_ready || !m_captionDone) {
            Close();
            throw ToolError("cannot make the events a recording is run with");
        }
        g_session = this;
        m_thread.reset(::CreateThread(nullptr, 0, &HookThread, this, 0, &m_threadId));
        if (!m_thread) {
            Close();
            throw ToolError("cannot start the thread that holds the hooks, so nothing can be recorded");
        }
        ::WaitForSingleObject(m_ready.get(), INFINITE);
        if (m_hookFailure != nullptr) {
            const std::string reason = m_hookFailure;
            Close();
            throw ToolError(reason);
        }
        // Every console event ends the recording as a signal does; after a close, a logoff or a
        // shutdown the handler returns once what was recorded is written.
        InstallConsoleControlHandler([this] { End(RecordEnd::Signal); });
    }

    // The verb writes what was recorded before the session goes, so its end is the sign that a
    // handler waiting for the write may let the system end the process.
    ~WindowsRecordSession() override {
        RemoveConsoleControlHandler();
        Close();
    }

    RecordEnd Record(const std::function<void(const MouseEvent&)>& sink) override {
        {
            // An Esc or a signal before the start leaves nothing to record.
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_startNs.store(RecordingClockNs());
            if (!m_end) m_recording.store(true);
        }
        CaptionStep(kShowCaption);
        struct CaptionHider {
            WindowsRecordSession& session;
            ~CaptionHider() { session.CaptionStep(kHideCaption); }
        } hider{*this};

        std::vector<MouseEvent> taken;
        for (;;) {
            std::optional<RecordEnd> end;
            {
                std::unique_lock<std::mutex> lock(m_queueLock);
                m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_end.has_value(); });
                taken.swap(m_queue);
                end = m_end;
            }
            for (const MouseEvent& event : taken) sink(event);
            taken.clear();
            // What the hooks took before the end is all in `taken` by now.
            if (end) return *end;
        }
    }

    std::string TroubleReason() const override { return m_troubleReason; }

    void RequestStop() override { End(RecordEnd::Escape); }

private:
    // The first end counts; from it on the hooks take nothing more.
    void End(RecordEnd end, const char* troubleReason = nullptr) {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_end) return;
            m_recording.store(false);
            if (troubleReason != nullptr) m_troubleReason = troubleReason;
            m_end = end;
        }
        m_queueChanged.notify_one();
    }

    void Take(const MouseEvent& event) {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            // Read under the lock, so no event is queued after the end was seen.
            if (!m_recording.load()) return;
            m_queue.push_back(event);
        }
        m_queueChanged.notify_one();
    }

    // Has the hook thread show or hide the caption, and waits (bounded) until it has.
    void CaptionStep(UINT step) {
        if (::PostThreadMessageW(m_threadId, step, 0, 0)) ::WaitForSingleObject(m_captionDone.get(), 2000);
    }

    static DWORD WINAPI HookThread(LPVOID parameter) {
        auto* self = static_cast<WindowsRecordSession*>(parameter);
        MSG message;
        // Makes this thread's message queue, so the posts that show the caption are not lost.
        ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // Without a caption the recording still works, as in Pelagon.
        COsdWindow caption;
        const bool captioned = caption.CreateOverlay() != FALSE;
        caption.m_durationMs = 0;
        // Owned by this thread, whose loop serves them; they go when the loop has ended, the
        // keyboard's first.
        UniqueHook mouseHook(::SetWindowsHookExW(WH_MOUSE_LL, &OnMouse, nullptr, 0));
        UniqueHook keyboardHook;
        if (!mouseHook) {
            self->m_hookFailure = "cannot set the low-level mouse hook, so nothing can be recorded";
        } else {
            keyboardHook.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, &OnKey, nullptr, 0));
            if (!keyboardHook) {
                self->m_hookFailure = "cannot set the keyboard hook that takes Esc, so nothing could stop a recording";
            }
        }
        ::SetEvent(self->m_ready.get());
        if (self->m_hookFailure == nullptr) {
            // Low-level hooks are called through the loop of the thread that set them.
            BOOL got = FALSE;
            while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
                if (message.hwnd == nullptr && (message.message == kShowCaption || message.message == kHideCaption)) {
                    if (captioned && message.message == kShowCaption) caption.ShowText(L"REC (Esc to stop)");
                    if (captioned && message.message == kHideCaption) caption.ShowWindow(SW_HIDE);
                    ::SetEvent(self->m_captionDone.get());
                    continue;
                }
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            if (got < 0) self->End(RecordEnd::Trouble, "the loop that serves the hooks failed");
        }
        return 0;
    }

    static LRESULT CALLBACK OnMouse(int nCode, WPARAM wParam, LPARAM lParam) {
        WindowsRecordSession* self = g_session;
        if (self->m_recording.load()) {
            if (const auto event = MouseHookEvent(nCode, wParam, lParam, self->m_startNs.load())) self->Take(*event);
        }
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    static LRESULT CALLBACK OnKey(int nCode, WPARAM wParam, LPARAM lParam) {
        if (IsStopKeyCall(nCode, wParam, lParam)) {
            g_session->End(RecordEnd::Escape);
            return 1;
        }
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    // The hook thread reads the events and g_session, so it ends before they go.
    void Close() {
        if (m_thread) {
            ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
            ::WaitForSingleObject(m_thread.get(), INFINITE);
            m_thread.reset();
        }
        g_session = nullptr;
        m_ready.reset();
        m_captionDone.reset();
    }

    UniqueHandle m_ready;
    UniqueHandle m_captionDone;
    UniqueHandle m_thread;
    DWORD m_threadId = 0;
    const char* m_hookFailure = nullptr;

    std::atomic<bool> m_recording{false};
    std::atomic<std::int64_t> m_startNs{0};
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::vector<MouseEvent> m_queue;
    std::optional<RecordEnd> m_end;
    std::string m_troubleReason;
};

}  // namespace

std::unique_ptr<RecordSession> OpenRecordSession() { return std::make_unique<WindowsRecordSession>(); }
