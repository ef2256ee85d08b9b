#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/WinApp.h"
#include "recorder/Recording.h"
#include "tests/windows/DialogTestSupport.h"
#include "tests/windows/MessageRecorder.h"
#include "tests/windows/WatcherLog.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

int g_failingHookKind = 0;
int g_hooksAsked = 0;

// Counts a request before deciding on it, so a refused request is included. Kinds other than
// g_failingHookKind go on to InstallSystemHook and are really installed.
HHOOK InstallFailingFor(int idHook, HOOKPROC procedure) {
    ++g_hooksAsked;
    if (idHook == g_failingHookKind) return nullptr;
    return InstallSystemHook(idHook, procedure);
}

class RecordingTest : public MainDialogTest {
protected:
    void SetUp() override {
        g_failingHookKind = 0;
        g_hooksAsked = 0;
    }

    static void ExpectIdleAndVisible(CPelagonDlg& d) {
        EXPECT_FALSE(d.m_recording);
        EXPECT_EQ(d.m_mouseHook.get(), nullptr);
        EXPECT_EQ(d.m_keyboardHook.get(), nullptr);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(d.m_osd.IsWindowVisible());
    }
};

TEST_F(RecordingTest, StopFilesTheRecordingAsANewSelectedRow) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        d.m_scripts = {MouseScript{{0, 1, 1, 0}}};
        d.RefreshScriptList();
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
        EXPECT_TRUE(d.m_recording);
        EXPECT_NE(d.m_mouseHook.get(), nullptr);
        EXPECT_NE(d.m_keyboardHook.get(), nullptr);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_TRUE(d.m_osd.IsWindowVisible());
        EXPECT_EQ(d.m_osd.m_text, L"REC (Esc to stop)");

        // Events the hook reports while recording land in the buffer in order.
        AddEvent(POINT{10, -20}, MouseAction::LeftDown);
        AddEvent(POINT{11, -21}, MouseAction::LeftUp);

        // A held Esc posts the request more than once: one script all the same.
        d.PostMessage(WM_STOP_RECORDING, 0, 0);
        d.PostMessage(WM_STOP_RECORDING, 0, 0);
        PumpMessages(100);

        ExpectIdleAndVisible(d);
        ASSERT_EQ(d.m_scripts.size(), 2u);
        ASSERT_EQ(d.m_current.size(), 2u);
        EXPECT_EQ(d.m_current[0].x, 10);
        EXPECT_EQ(d.m_current[0].y, -20);
        EXPECT_EQ(d.m_current[0].action, MouseAction::LeftDown);
        EXPECT_EQ(d.m_current[1].action, MouseAction::LeftUp);
        EXPECT_LE(d.m_current[0].time, d.m_current[1].time);
        EXPECT_EQ(d.m_scripts[1], d.m_current);
        EXPECT_EQ(d.m_list.GetCount(), 2);
        EXPECT_EQ(d.m_list.GetCurSel(), 1);

        // After the stop the hook's late events are dropped.
        AddEvent(POINT{1, 1}, MouseAction::Move);
        EXPECT_EQ(d.m_current.size(), 2u);
    });
}

TEST_F(RecordingTest, EscAtOnceFilesAnEmptyScriptWithItsOwnRow) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        // A leftover event, so that the empty buffer below proves that starting a recording clears
        // it.
        d.m_current = MouseScript{{5, 5, 5, 0}};
        d.StartRecording();
        EXPECT_TRUE(d.m_current.empty());
        // Sent rather than posted: the handler has finished when this returns, so no pumping is
        // needed.
        d.SendMessage(WM_STOP_RECORDING, 0, 0);
        ASSERT_EQ(d.m_scripts.size(), 1u);
        EXPECT_TRUE(d.m_scripts[0].empty());
        EXPECT_EQ(d.m_list.GetText(0), L"Mouse Set 1");
        EXPECT_EQ(d.m_list.GetCurSel(), 0);
    });
}

TEST_F(RecordingTest, PlayCommandFirstEndsAndFilesARunningRecording) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        d.StartRecording();
        // An empty recording: the play command files it and then has nothing to play.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        ExpectIdleAndVisible(d);
        EXPECT_EQ(d.m_scripts.size(), 1u);
        EXPECT_FALSE(g_playing);
    });
}

// The benchmark's stop log and hook timing come from these moments, so each must be told when
// it happens, the end's after each of its steps in their order, with the recorded events.
TEST_F(RecordingTest, WatcherIsToldOfEachMomentAndOfTheEndsStepsWithTheRecordedEvents) {
    WatcherLog watcher(dlg);
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        // A recording keeps the room of the one before.
        d.m_current.reserve(40);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
        MSLLHOOKSTRUCT mouse{};
        mouse.pt = POINT{10, 20};
        RecordMouseProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse));
        RecordMouseProc(HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&mouse));
        KBDLLHOOKSTRUCT key{};
        key.vkCode = VK_ESCAPE;
        EXPECT_EQ(RecordKeyboardProc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&key)), 1);
        PumpMessages(100);
        ExpectIdleAndVisible(d);
    });
    const std::vector<std::string> expected = {"recording starts, unhooked",
                                               "mouse hook entered, 0 recorded",
                                               "mouse event handled, 1 recorded",
                                               "mouse hook left",
                                               "mouse hook entered, 1 recorded",
                                               "mouse event handled, 2 recorded",
                                               "mouse hook left",
                                               "Esc seen",
                                               "end of recording begins",
                                               "StopCapture done, recording, 2 events in 40",
                                               "HideCaption done, recording, 2 events in 40",
                                               "ShowDialog done, recording, 2 events in 40",
                                               "BringToFront done, recording, 2 events in 40",
                                               "RemoveHooks done, recording, 2 events in 40",
                                               "FileRecording done, recording, 2 events in 40",
                                               "RefreshList done, recording, 2 events in 40",
                                               "SelectNewRow done, recording, 2 events in 40",
                                               "end of recording done"};
    EXPECT_THAT(watcher.Lines(), ElementsAreArray(expected));
}

// The mouse hook is asked for first. Refusing it must give 1 request, with the keyboard hook not
// tried; refusing the keyboard hook gives 2, and the mouse hook already installed must be removed
// again.
struct HookFailureCase {
    int failingHook;
    const wchar_t* message;
    int hooksAsked;
};

class RecordingHookFailureTest : public RecordingTest,
                                 public ::testing::WithParamInterface<HookFailureCase> {};

TEST_P(RecordingHookFailureTest, FailedStartIsWoundBackWholeAndSaysWhy) {
    const HookFailureCase failure = GetParam();
    RunInsideMainDialog(dlg, [&failure](CPelagonDlg& d) {
        MessageRecorder messages;
        d.m_installHook = &InstallFailingFor;
        g_failingHookKind = failure.failingHook;
        // Old content that a failed start must still clear, as the last check of this test shows.
        d.m_current = MouseScript{{1, 2, 3, 0}};

        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);

        EXPECT_THAT(messages.Texts(), ElementsAre(failure.message));
        ASSERT_EQ(MessageRecorder::boxes().size(), 1u);
        // Every box is captioned with the executable's name and shows the warning icon.
        EXPECT_EQ(MessageRecorder::boxes()[0].caption, L"recording_tests");
        EXPECT_EQ(MessageRecorder::boxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(g_hooksAsked, failure.hooksAsked);
        ExpectIdleAndVisible(d);

        // Nothing half-started remains for a later play command to file.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        EXPECT_TRUE(d.m_scripts.empty());
        EXPECT_EQ(d.m_list.GetCount(), 0);
        // Events after the failure are not recorded.
        AddEvent(POINT{9, 9}, MouseAction::Move);
        EXPECT_TRUE(d.m_current.empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    EachHook, RecordingHookFailureTest,
    ::testing::Values(HookFailureCase{WH_MOUSE_LL, L"Failed to set mouse hook!", 1},
                      HookFailureCase{WH_KEYBOARD_LL, L"Failed to set keyboard hook!", 2}));

}  // namespace
