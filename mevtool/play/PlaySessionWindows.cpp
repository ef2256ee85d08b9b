#include "mevtool/play/PlaySession.h"

#include <windows.h>

#include <atomic>
#include <optional>

#include "framework/UniqueOwner.h"
#include "mevtool/ToolError.h"
#include "mevtool/play/ConsoleControlHandler.h"
#include "osd/OsdWindow.h"
#include "player/SystemReplayEnvironment.h"
#include "recorder/StopKey.h"

namespace {

class WindowsPlaySession;
// The hook procedure has no object of its own.
WindowsPlaySession* g_session = nullptr;

// Plays with Pelagon's own environment (the performance counter, the timer armed for each
// event with the stop beside it, a per-monitor DPI context) and takes Esc with the same
// low-level keyboard hook, on a thread of its own whose message loop serves the hook and the
// caption Pelagon shows while it plays.
class WindowsPlaySession : public PlaySession {
public:
    WindowsPlaySession() {
        m_stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_stop || !m_ready) {
            Close();
            throw ToolError("cannot make the event that stops a play");
        }
        g_session = this;
        m_thread.reset(::CreateThread(nullptr, 0, &KeyThread, this, 0, &m_threadId));
        if (m_thread) ::WaitForSingleObject(m_ready.get(), INFINITE);
        if (!m_hooked) {
            Close();
            throw ToolError("cannot set the keyboard hook that takes Esc, so nothing could stop a play");
        }
        // Every console event stops the play; after a close, a logoff or a shutdown the
        // handler returns once the play has released what it holds.
        InstallConsoleControlHandler([this] { RequestStop(); });
        // On this thread, which is the one that plays.
        m_env.emplace(m_playing, m_stop.get());
    }

    // The play has released its buttons before the session goes; once the hook is gone too (it
    // goes with the key thread, so that thread ends first), a handler waiting for the release
    // may let the system end the process (RemoveConsoleControlHandler says why it goes last).
    ~WindowsPlaySession() override {
        m_env.reset();
        EndKeyThread();
        RemoveConsoleControlHandler();
        Close();
    }

    std::int64_t Now() override { return m_env->Now(); }
    void Wait(std::int64_t dueNs) override { m_env->Wait(dueNs); }
    bool Playing() override { return m_playing.load(); }
    void PlaceCursor(std::int32_t x, std::int32_t y) override { m_env->PlaceCursor(x, y); }
    void InjectButton(std::int32_t action) override { m_env->InjectButton(action); }

    void RequestStop() override {
        m_playing = false;
        ::SetEvent(m_stop.get());
    }

private:
    static DWORD WINAPI KeyThread(LPVOID parameter) {
        auto* self = static_cast<WindowsPlaySession*>(parameter);
        // Without a caption the play still works, as in Pelagon.
        COsdWindow caption;
        if (caption.CreateOverlay()) {
            caption.m_durationMs = 0;
            caption.ShowText(L"Play (Esc to stop)");
        }
        // Owned by this thread, whose loop serves it; it goes when the loop has ended.
        const UniqueHook hook(::SetWindowsHookExW(WH_KEYBOARD_LL, &OnKey, nullptr, 0));
        self->m_hooked = static_cast<bool>(hook);
        ::SetEvent(self->m_ready.get());
        if (!self->m_hooked) return 0;
        // Low-level hooks are called through the loop of the thread that set them.
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return 0;
    }

    static LRESULT CALLBACK OnKey(int nCode, WPARAM wParam, LPARAM lParam) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (key != nullptr && IsStopKeyPress(nCode, wParam, key->vkCode)) {
            g_session->RequestStop();
            return 1;
        }
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    void EndKeyThread() {
        if (!m_thread) return;
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(m_thread.get(), INFINITE);
        m_thread.reset();
    }

    // The key thread reads the events and g_session, so it ends before they go.
    void Close() {
        EndKeyThread();
        g_session = nullptr;
        m_ready.reset();
        m_stop.reset();
    }

    std::atomic<bool> m_playing{true};
    UniqueHandle m_stop;
    UniqueHandle m_ready;
    UniqueHandle m_thread;
    DWORD m_threadId = 0;
    bool m_hooked = false;
    std::optional<SystemReplayEnvironment> m_env;
};

}  // namespace

std::unique_ptr<PlaySession> OpenPlaySession() { return std::make_unique<WindowsPlaySession>(); }
