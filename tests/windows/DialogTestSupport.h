#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>

#include "framework/WinApp.h"
#include "player/PlaybackCommands.h"
#include "ui/PelagonDlg.h"

// The application object the framework expects; each test executable plays the program.
inline CWinApp testApp;

// While it lives, `window` is the application's main window, as the program's dialog is.
class AsMainWindow {
public:
    explicit AsMainWindow(CWnd& window) { testApp.m_pMainWnd = &window; }
    ~AsMainWindow() { testApp.m_pMainWnd = nullptr; }
    AsMainWindow(const AsMainWindow&) = delete;
    AsMainWindow& operator=(const AsMainWindow&) = delete;
};

// A test with a main dialog, the application's main window for the test's length.
class MainDialogTest : public ::testing::Test {
protected:
    CPelagonDlg dlg;

private:
    AsMainWindow m_asMain{dlg};
};

namespace dialog_test_support {

// The fatal failures recorded so far in the running test; a body that an ASSERT left early
// adds one, whether it failed in the body itself or in a helper the body called.
inline int FatalFailureCount() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return 0;
    const ::testing::TestResult* result = info->result();
    int count = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
        if (result->GetTestPartResult(i).fatally_failed()) ++count;
    }
    return count;
}

struct BodyRun {
    const std::function<void(CPelagonDlg&)>* body = nullptr;
    CPelagonDlg* dialog = nullptr;
    bool endAfterBody = true;
    bool started = false;
    bool returned = false;
    bool leftByFatalFailure = false;
    bool threw = false;
};

inline BodyRun*& CurrentRun() {
    static BodyRun* run = nullptr;
    return run;
}

inline void CALLBACK RunBodyOnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    BodyRun* run = CurrentRun();
    if (run == nullptr || run->started) {
        ::KillTimer(nullptr, timer);
        return;
    }
    // A message loop inside the dialog's creation may call this before the dialog is up;
    // the timer then stays and tries again.
    CPelagonDlg& dialog = *run->dialog;
    if (dialog.m_hWnd == nullptr || !::IsWindowVisible(dialog.m_hWnd)) return;
    ::KillTimer(nullptr, timer);
    run->started = true;
    const int fatalBefore = FatalFailureCount();
    // No exception may unwind through the system's message dispatch.
    try {
        (*run->body)(dialog);
        run->returned = true;
    } catch (const std::exception& error) {
        run->threw = true;
        ADD_FAILURE() << "the test body threw: " << error.what();
    } catch (...) {
        run->threw = true;
        ADD_FAILURE() << "the test body threw";
    }
    run->leftByFatalFailure = FatalFailureCount() > fatalBefore;
    if (run->endAfterBody && dialog.m_hWnd != nullptr) dialog.EndDialog(IDABORT);
}

}  // namespace dialog_test_support

// Runs `body` from inside the main dialog's own modal loop, once the dialog is up, then
// ends it with IDABORT when `endAfterBody` is set. Returns what DoModal returned. The test
// fails unless the body ran to its end: when DoModal fails, when the dialog ends before
// the body could start, when the body throws, and when an ASSERT leaves it early.
inline INT_PTR RunInsideMainDialog(CPelagonDlg& dlg, const std::function<void(CPelagonDlg&)>& body,
                                   bool endAfterBody = true) {
    using namespace dialog_test_support;
    BodyRun run;
    run.body = &body;
    run.dialog = &dlg;
    run.endAfterBody = endAfterBody;
    BodyRun* const outer = CurrentRun();
    CurrentRun() = &run;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &RunBodyOnTimer);
    const INT_PTR result = timer != 0 ? dlg.DoModal() : -1;
    if (timer != 0) ::KillTimer(nullptr, timer);
    CurrentRun() = outer;

    EXPECT_NE(timer, 0u) << "no timer to run the test body from";
    EXPECT_TRUE(run.started) << "the dialog ended (DoModal returned " << result
                             << ") before the test body ran";
    if (run.started) {
        EXPECT_TRUE(run.returned && !run.leftByFatalFailure)
            << "the test body did not run to its end"
            << (run.leftByFatalFailure ? ": a fatal assertion failed in it" : "")
            << (run.threw ? ": it threw" : "");
    }
    return result;
}

// Pumps the thread's messages for about `ms` milliseconds.
inline void PumpMessages(DWORD ms) {
    const DWORD start = ::GetTickCount();
    MSG message;
    while (::GetTickCount() - start < ms) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(1);
    }
}

// Waits in the dialog's loop until the playback has ended and the dialog is back.
inline bool WaitForPlaybackEnd(CPelagonDlg& d, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        PumpMessages(10);
        if (!g_playing && d.IsWindowVisible() && d.m_keyboardHook.get() == nullptr) return true;
    }
    return false;
}

// An Esc press as the playback's keyboard hook gets it; true when the hook swallowed it.
inline bool PressEscInPlaybackHook() {
    KBDLLHOOKSTRUCT key{};
    key.vkCode = VK_ESCAPE;
    return PlayKeyboardProc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&key)) == 1;
}
