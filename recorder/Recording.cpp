#include "recorder/Recording.h"

#include "framework/MessageBox.h"
#include "recorder/RecordedInput.h"
#include "recorder/RecordedMouseAction.h"
#include "ui/PelagonDlg.h"

HHOOK InstallSystemHook(int idHook, HOOKPROC procedure) {
    return ::SetWindowsHookExW(idHook, procedure, nullptr, 0);
}

void CPelagonDlg::StartRecording() {
    if (m_recording || m_workerRunning) return;
    g_playing = false;
    g_pMainDlg = this;
    m_current.clear();
    m_recording = true;
    m_recordStart = RecordingClockNs();
    m_watcher->RecordingStarts();

    m_mouseHook.reset(m_installHook(WH_MOUSE_LL, RecordMouseProc));
    if (!m_mouseHook) {
        // Nothing was started: no recording is left for Esc or a play command to end.
        m_recording = false;
        AfxMessageBox(L"Failed to set mouse hook!", MB_OK);
        return;
    }
    m_keyboardHook.reset(m_installHook(WH_KEYBOARD_LL, RecordKeyboardProc));
    if (!m_keyboardHook) {
        // Without a keyboard hook nothing could stop the recording: wind it back whole.
        m_recording = false;
        m_mouseHook.reset();
        AfxMessageBox(L"Failed to set keyboard hook!", MB_OK);
        return;
    }

    ShowWindow(SW_HIDE);
    m_osd.ShowText(L"REC (Esc to stop)");
}

void CPelagonDlg::StopRecording() {
    if (!m_recording) return;
    // m_current takes no event once capture stops, the first step, so its figures now are
    // those at every step.
    RunEndSteps(*m_watcher, Ending::Recording, RecordedEvents{m_current.size(), m_current.capacity()}, {
        {EndStep::StopCapture, [this] { m_recording = false; }},
        {EndStep::HideCaption, [this] { m_osd.ShowWindow(SW_HIDE); }},
        {EndStep::ShowDialog, [this] { ShowWindow(SW_SHOW); }},
        {EndStep::BringToFront, [this] { SetForegroundWindow(); }},
        {EndStep::RemoveHooks, [this] { m_mouseHook.reset(); m_keyboardHook.reset(); }},
        {EndStep::FileRecording, [this] { m_scripts.push_back(m_current); }},
        {EndStep::RefreshList, [this] { RefreshScriptList(); }},
        // By message, which sends no selection change, so m_current is not copied again.
        {EndStep::SelectNewRow, [this] { m_list.SetCurSel(m_list.GetCount() - 1); }},
    });
}

LRESULT CPelagonDlg::OnStopRecording(WPARAM, LPARAM) {
    StopRecording();
    return 0;
}

LRESULT CALLBACK RecordMouseProc(int nCode, WPARAM wParam, LPARAM lParam) {
    MouseHookCall call(*g_pMainDlg->m_watcher);
    const auto action = RecordedMouseAction(nCode, wParam, lParam != 0);
    if (action) AddEvent(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt, *action);
    call.Handled();
    return ::CallNextHookEx(g_pMainDlg->m_mouseHook.get(), nCode, wParam, lParam);
}

LRESULT CALLBACK RecordKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (IsStopKeyCall(nCode, wParam, lParam)) {
        g_pMainDlg->m_watcher->EscSeen();
        if (g_pMainDlg->m_recording) g_pMainDlg->PostMessage(WM_STOP_RECORDING, 0, 0);
        return 1;
    }
    return ::CallNextHookEx(g_pMainDlg->m_keyboardHook.get(), nCode, wParam, lParam);
}

void AddEvent(POINT pt, std::int32_t action) {
    CPelagonDlg* dlg = g_pMainDlg;
    if (!dlg->m_recording) return;
    dlg->m_current.push_back(RecordedEvent(pt, action, dlg->m_recordStart));
}
