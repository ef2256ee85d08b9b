#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include "framework/WinApp.h"
#include "tests/windows/DialogTestSupport.h"
#include "tests/windows/FileDialogDriver.h"
#include "tests/windows/MessageRecorder.h"

using ::testing::ElementsAre;

// Commands that reach the hidden dialog while a playback's worker runs, as queued input or
// another program's message would: each is sent straight to the dialog.
namespace {

// Starts the real worker and counts the workers started and ended, apart from the
// dialog's own bookkeeping.
std::atomic<int> g_workersStarted{0};
std::atomic<int> g_workersEnded{0};

struct WorkerStart {
    AFX_THREADPROC procedure;
    LPVOID dialog;
};

// How long a worker takes to get going, as one held up in a system call would.
DWORD g_workerDelayMs = 0;

UINT CountedWorker(LPVOID parameter) {
    const WorkerStart start = *static_cast<WorkerStart*>(parameter);
    delete static_cast<WorkerStart*>(parameter);
    ::Sleep(g_workerDelayMs);
    const UINT result = start.procedure(start.dialog);
    ++g_workersEnded;
    return result;
}

bool StartCountedWorker(AFX_THREADPROC procedure, LPVOID dialog) {
    ++g_workersStarted;
    auto* start = new WorkerStart{procedure, dialog};
    if (AfxBeginThread(&CountedWorker, start)) return true;
    delete start;
    return false;
}

bool WaitForWorkersToEnd(DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (g_workersEnded < g_workersStarted) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(1);
    }
    return true;
}

void Click(CPelagonDlg& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// A move, then one more after 8 s: the worker sits in that pause while the test works.
const MouseScript kLongPause = {{0, 40, 50, MouseAction::Move}, {8000, 60, 70, MouseAction::Move}};

class PlaybackGuardTest : public MainDialogTest {
protected:
    void SetUp() override {
        g_workersStarted = 0;
        g_workersEnded = 0;
        g_workerDelayMs = 0;
        dlg.m_startThread = &StartCountedWorker;
    }
    void TearDown() override {
        // No worker may outlive the dialog it reads.
        dlg.RequestPlaybackStop();
        EXPECT_TRUE(WaitForWorkersToEnd(5000));
    }

    // Starts the selected script with the long pause and checks that it runs.
    static HHOOK StartLongPlayback(CPelagonDlg& d) {
        d.m_current = kLongPause;
        Click(d, IDC_PLAY_SELECTED);
        EXPECT_TRUE(g_playing);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_NE(d.m_keyboardHook.get(), nullptr);
        PumpMessages(100);
        EXPECT_EQ(g_workersStarted, 1);
        EXPECT_EQ(g_workersEnded, 0);
        return d.m_keyboardHook.get();
    }

    // Idle again, with the playback's hook gone from the system, one worker started and
    // ended, nothing recorded and the current script untouched.
    static void ExpectIdleAfterOnePlayback(CPelagonDlg& d, HHOOK playbackHook, std::size_t scriptCount) {
        EXPECT_FALSE(g_playing);
        EXPECT_FALSE(d.m_recording);
        EXPECT_EQ(d.m_keyboardHook.get(), nullptr);
        EXPECT_EQ(d.m_mouseHook.get(), nullptr);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(d.m_osd.IsWindowVisible());
        EXPECT_TRUE(WaitForWorkersToEnd(5000));
        EXPECT_EQ(g_workersStarted, 1);
        EXPECT_EQ(g_workersEnded, 1);
        EXPECT_EQ(d.m_scripts.size(), scriptCount) << "a recording was filed";
        EXPECT_EQ(d.m_current, kLongPause);
        // A hook that is still installed could be removed now: it would have been leaked.
        EXPECT_FALSE(::UnhookWindowsHookEx(playbackHook)) << "the playback's keyboard hook was left installed";
    }
};

TEST_F(PlaybackGuardTest, RecordDuringAPlaybackIsRefusedAndThePlaybackGoesOn) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        const HHOOK playbackHook = StartLongPlayback(d);

        Click(d, IDC_RECORD);
        EXPECT_FALSE(d.m_recording);
        EXPECT_EQ(d.m_mouseHook.get(), nullptr);
        EXPECT_EQ(d.m_keyboardHook.get(), playbackHook);
        EXPECT_EQ(d.m_current, kLongPause);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_EQ(d.m_osd.m_text, L"Play (Esc to stop)");

        // The playback is still the one running.
        PumpMessages(200);
        EXPECT_TRUE(g_playing);
        EXPECT_EQ(g_workersEnded, 0);
        EXPECT_FALSE(d.IsWindowVisible());

        EXPECT_TRUE(PressEscInPlaybackHook());
        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        ExpectIdleAfterOnePlayback(d, playbackHook, 0);
    });
}

std::string CommandName(int id) {
    switch (id) {
    case IDC_PLAY_SELECTED: return "PlaySelected";
    case IDC_LOOP_SELECTED: return "LoopSelected";
    case IDC_PLAY_RANDOM: return "PlayRandom";
    case IDC_LOOP_RANDOM: return "LoopRandom";
    case IDC_CLEAR_ALL: return "ClearAll";
    case IDC_DELETE: return "Delete";
    case IDC_SAVE: return "Save";
    case IDC_LOAD: return "Load";
    case IDC_SCRIPT_LIST: return "Selection";
    default: return "Record";
    }
}

class CommandAfterEscTest : public PlaybackGuardTest, public ::testing::WithParamInterface<int> {};

TEST_P(CommandAfterEscTest, CommandBeforeTheEndMessageIsRefused) {
    const int command = GetParam();
    RunInsideMainDialog(dlg, [command](CPelagonDlg& d) {
        // A list to choose from, so the random commands have something to play.
        d.m_scripts = {kLongPause};
        d.RefreshScriptList();
        const HHOOK playbackHook = StartLongPlayback(d);

        // Esc stops the worker from the hook; the worker's end message is not handled until
        // this thread pumps again, so the command comes in between.
        EXPECT_TRUE(PressEscInPlaybackHook());
        Click(d, command);
        EXPECT_EQ(g_workersStarted, 1) << "a second worker was started";
        EXPECT_EQ(d.m_keyboardHook.get(), playbackHook);
        EXPECT_FALSE(d.m_recording);

        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        // Whatever the end message was going to end has ended; nothing else runs on.
        PumpMessages(100);
        if (d.m_recording) d.StopRecording();
        ExpectIdleAfterOnePlayback(d, playbackHook, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandAfterEscTest,
                         ::testing::Values(IDC_PLAY_SELECTED, IDC_LOOP_SELECTED, IDC_PLAY_RANDOM, IDC_LOOP_RANDOM,
                                           IDC_RECORD),
                         [](const ::testing::TestParamInfo<int>& info) { return CommandName(info.param); });

// Every command that reads or changes the list, the current script or a file, sent to the
// hidden dialog in each of the four modes: the play goes on as it was and so does the list.
// A file dialog that comes up is cancelled by the driver, so a fault fails the test instead
// of leaving it waiting.
const MouseScript kOtherLongPause = {{0, 80, 90, MouseAction::Move}, {8000, 100, 110, MouseAction::Move}};

class ListCommandDuringPlaybackTest : public PlaybackGuardTest,
                                      public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ListCommandDuringPlaybackTest, IsRefusedAndThePlayGoesOn) {
    const int mode = std::get<0>(GetParam());
    const int command = std::get<1>(GetParam());
    RunInsideMainDialog(dlg, [mode, command](CPelagonDlg& d) {
        MessageRecorder messages;
        // Both scripts hold a long pause, so a random mode is still playing whichever it chose;
        // the row shown selected is not the current script, so taking the selection would
        // change what a selected mode reads.
        d.m_scripts = {kLongPause, kOtherLongPause};
        d.RefreshScriptList();
        d.m_list.SetCurSel(1);
        d.m_current = kLongPause;
        Click(d, mode);
        ASSERT_TRUE(g_playing);
        ASSERT_FALSE(d.IsWindowVisible());
        const HHOOK playbackHook = d.m_keyboardHook.get();
        PumpMessages(100);

        FileDialogDriver fileDialogs{std::nullopt};
        if (command == IDC_SCRIPT_LIST) {
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCRIPT_LIST, LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(d.m_list.m_hWnd));
        } else {
            Click(d, command);
        }
        PumpMessages(300);

        EXPECT_FALSE(fileDialogs.visit.seen) << "a file dialog came up";
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_TRUE(g_playing);
        EXPECT_EQ(g_workersEnded, 0);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_EQ(d.m_keyboardHook.get(), playbackHook);
        EXPECT_EQ(d.m_scripts, (ScriptList{kLongPause, kOtherLongPause}));
        EXPECT_EQ(d.m_current, kLongPause);
        EXPECT_EQ(d.m_list.GetCount(), 2);
        EXPECT_EQ(d.m_list.GetCurSel(), 1);

        EXPECT_TRUE(PressEscInPlaybackHook());
        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        ExpectIdleAfterOnePlayback(d, playbackHook, 2);
    });
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndCommands, ListCommandDuringPlaybackTest,
    ::testing::Combine(::testing::Values(IDC_PLAY_SELECTED, IDC_LOOP_SELECTED, IDC_PLAY_RANDOM, IDC_LOOP_RANDOM),
                       ::testing::Values(IDC_CLEAR_ALL, IDC_DELETE, IDC_SAVE, IDC_LOAD, IDC_SCRIPT_LIST)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
        return CommandName(std::get<0>(info.param)) + "_" + CommandName(std::get<1>(info.param));
    });

// Quit waits for the worker however long it takes, here a worker that only gets going after
// 3.5 s: the dialog it reads must not end before it.
class QuitDuringAPlaybackTest : public PlaybackGuardTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(QuitDuringAPlaybackTest, EndsTheWorkerBeforeTheDialog) {
    g_workerDelayMs = GetParam();
    HWND window = nullptr;
    const INT_PTR result = RunInsideMainDialog(
        dlg,
        [&window](CPelagonDlg& d) {
            window = d.m_hWnd;
            StartLongPlayback(d);
            Click(d, IDOK);
            EXPECT_EQ(g_workersEnded, 1) << "Quit ended the dialog while its worker still ran";
            EXPECT_FALSE(g_playing);
            EXPECT_EQ(d.m_keyboardHook.get(), nullptr);
            EXPECT_FALSE(d.m_osd.IsWindowVisible());
        },
        /*endAfterBody=*/false);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(g_workersEnded, 1);
    EXPECT_FALSE(::IsWindow(window));
    // The worker's end message went with the window: nothing is left to reach a dialog.
    MSG message;
    EXPECT_FALSE(::PeekMessageW(&message, nullptr, WM_PLAYBACK_DONE, WM_PLAYBACK_DONE, PM_REMOVE));
}

INSTANTIATE_TEST_SUITE_P(WorkerDelays, QuitDuringAPlaybackTest, ::testing::Values(DWORD{0}, DWORD{3500}),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return info.param == 0 ? std::string("WorkerAtOnce") : std::string("SlowWorker");
                         });

TEST_F(PlaybackGuardTest, AFailedStartLeavesTheCommandsFree) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        MessageRecorder messages;
        d.m_current = kLongPause;
        // Neither the hook nor the worker can be had: back to idle each time, and the next
        // command is taken.
        d.m_installHook = [](int, HOOKPROC) -> HHOOK { return nullptr; };
        Click(d, IDC_PLAY_SELECTED);
        EXPECT_THAT(messages.Texts(), ElementsAre(L"Failed to set keyboard hook!"));
        EXPECT_FALSE(g_playing);
        d.m_installHook = &InstallSystemHook;
        d.m_startThread = [](AFX_THREADPROC, LPVOID) { return false; };
        Click(d, IDC_PLAY_SELECTED);
        EXPECT_FALSE(g_playing);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(d.m_keyboardHook.get(), nullptr);
        d.m_startThread = &StartCountedWorker;
        Click(d, IDC_PLAY_SELECTED);
        EXPECT_TRUE(g_playing);
        EXPECT_EQ(g_workersStarted, 1);
        EXPECT_TRUE(PressEscInPlaybackHook());
        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        // And so is a recording afterwards.
        Click(d, IDC_RECORD);
        EXPECT_TRUE(d.m_recording);
        d.SendMessage(WM_STOP_RECORDING, 0, 0);
        EXPECT_FALSE(d.m_recording);
        EXPECT_EQ(d.m_scripts.size(), 1u);
    });
}

}  // namespace
