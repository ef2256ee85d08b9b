#include "player/PlaybackCommands.h"

#include "framework/MessageBox.h"
#include "player/PlaybackModes.h"
#include "player/RandomIndex.h"
#include "player/SystemReplayEnvironment.h"
#include "recorder/StopKey.h"
#include "ui/PelagonDlg.h"

std::atomic<bool> g_playing{false};

// Each command is refused silently while a worker runs: after Esc has cleared g_playing
// and before OnPlaybackDone, the g_playing tests alone would let a second worker start.
void CPelagonDlg::OnPlaySelected() {
    if (m_workerRunning) return;
    StopRecording();
    g_pMainDlg = this;
    if (m_current.empty() || g_playing) return;
    BeginPlayback(PlaySelectedOnceProc);
}

void CPelagonDlg::OnLoopSelected() {
    if (m_workerRunning) return;
    StopRecording();
    g_pMainDlg = this;
    if (m_current.empty()) {
        AfxMessageBox(L"No events to play!", MB_OK);
        return;
    }
    // A repeat of a script that takes no time would flood the desktop with its clicks; it is
    // refused as the other refusals here are, without a message.
    if (g_playing || TakesNoTime(m_current)) return;
    BeginPlayback(PlaySelectedLoopProc);
}

void CPelagonDlg::OnPlayRandom() { BeginRandomPlayback(PlayRandomOnceProc, false); }

void CPelagonDlg::OnLoopRandom() { BeginRandomPlayback(PlayRandomLoopProc, true); }

void CPelagonDlg::BeginRandomPlayback(AFX_THREADPROC procedure, bool repeats) {
    if (m_workerRunning) return;
    StopRecording();
    g_pMainDlg = this;
    if (g_playing) return;
    m_scriptCount = static_cast<std::int32_t>(m_scripts.size());
    if (m_scriptCount == 0) return;
    // Any draw may pick a script that takes no time, so a repeat over a list holding one is
    // refused silently as well.
    if (repeats && FirstTakingNoTime(m_scripts)) return;
    BeginPlayback(procedure);
}

void CPelagonDlg::BeginPlayback(AFX_THREADPROC procedure) {
    ShowWindow(SW_HIDE);
    m_osd.ShowText(L"Play (Esc to stop)");
    // No worker runs now, so the stop left over from the previous playback can go.
    ::ResetEvent(m_playbackStop.get());
    g_playing = true;

    m_keyboardHook.reset(m_installHook(WH_KEYBOARD_LL, PlayKeyboardProc));
    if (!m_keyboardHook) {
        // Back to idle first, so the message stands over the dialog again.
        OnPlaybackDone(0, 0);
        AfxMessageBox(L"Failed to set keyboard hook!", MB_OK);
        return;
    }
    ::ResetEvent(m_workerEnded.get());
    m_workerRunning = true;
    if (!m_startThread(procedure, this)) {
        ::SetEvent(m_workerEnded.get());
        OnPlaybackDone(0, 0);
    }
}

void CPelagonDlg::RequestPlaybackStop() {
    g_playing = false;
    ::SetEvent(m_playbackStop.get());
}

void CPelagonDlg::EndPlaybackForQuit() {
    if (!m_workerRunning) return;
    RequestPlaybackStop();
    // The stop ends the worker's wait at once, so it ends within one injection; the dialog
    // must outlive it, because the worker reads its scripts.
    ::WaitForSingleObject(m_workerEnded.get(), INFINITE);
    // The worker's end message stays queued for a window that is about to go.
    WindUpPlayback(false);
}

LRESULT CPelagonDlg::OnPlaybackDone(WPARAM, LPARAM) {
    WindUpPlayback(true);
    return 0;
}

void CPelagonDlg::WindUpPlayback(bool showDialog) {
    RunEndSteps(*m_watcher, showDialog ? Ending::Playback : Ending::PlaybackForQuit, RecordedEvents{}, {
        {EndStep::StopWorker, [this] { RequestPlaybackStop(); m_workerRunning = false; }},
        {EndStep::HideCaption, [this] { m_osd.ShowWindow(SW_HIDE); }},
        {EndStep::ShowDialog, [this, showDialog] { if (showDialog) ShowWindow(SW_SHOW); }},
        {EndStep::BringToFront, [this, showDialog] { if (showDialog) SetForegroundWindow(); }},
        {EndStep::RemoveHooks, [this] { m_keyboardHook.reset(); }},
    });
}

LRESULT CALLBACK PlayKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (key != nullptr && IsStopKeyPress(nCode, wParam, key->vkCode)) {
        g_pMainDlg->m_watcher->EscSeen();
        g_pMainDlg->RequestPlaybackStop();
        return 1;
    }
    return ::CallNextHookEx(g_pMainDlg->m_keyboardHook.get(), nCode, wParam, lParam);
}

namespace {

// Every worker: its own clock and pause for as long as it plays, then the end message.
UINT RunWorker(LPVOID dialog, void (*play)(CPelagonDlg&, ReplayEnvironment&)) {
    // Taken now: once the end is signalled, Quit may end and destroy the dialog.
    CPelagonDlg& dlg = *static_cast<CPelagonDlg*>(dialog);
    const HWND window = dlg.m_hWnd;
    const HANDLE ended = dlg.m_workerEnded.get();
    {
        SystemReplayEnvironment env(g_playing, dlg.m_playbackStop.get());
        play(dlg, env);
    }
    dlg.m_watcher->WorkerEnds();
    // Signalled before the post, so a new playback cannot be mistaken for this one; the
    // window is posted to by its handle, which no longer leads anywhere once it is gone.
    ::SetEvent(ended);
    ::PostMessageW(window, WM_PLAYBACK_DONE, 0, 0);
    return 0;
}
}  // namespace

UINT PlaySelectedOnceProc(LPVOID dialog) {
    return RunWorker(dialog, [](CPelagonDlg& dlg, ReplayEnvironment& env) { PlaySelectedOnce(dlg.m_current, env); });
}

UINT PlaySelectedLoopProc(LPVOID dialog) {
    return RunWorker(dialog, [](CPelagonDlg& dlg, ReplayEnvironment& env) { PlaySelectedLoop(dlg.m_current, env); });
}

UINT PlayRandomOnceProc(LPVOID dialog) {
    return RunWorker(dialog, [](CPelagonDlg& dlg, ReplayEnvironment& env) {
        PlayRandomOnce(dlg.m_scripts, dlg.m_scriptCount, RandomIndex, env);
    });
}

UINT PlayRandomLoopProc(LPVOID dialog) {
    return RunWorker(dialog, [](CPelagonDlg& dlg, ReplayEnvironment& env) {
        PlayRandomLoop(dlg.m_scripts, dlg.m_scriptCount, RandomIndex, env);
    });
}
