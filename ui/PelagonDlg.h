#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "framework/Controls.h"
#include "framework/Thread.h"
#include "framework/Dialog.h"
#include "framework/UniqueOwner.h"
#include "model/MouseEvent.h"
#include "osd/OsdWindow.h"
#include "res/resource.h"
#include "ui/ActivityWatcher.h"

// The two private messages of the main dialog, posted with zero parameters.
constexpr UINT WM_STOP_RECORDING = WM_USER + 1;
constexpr UINT WM_PLAYBACK_DONE = WM_USER + 2;

// How hooks and the playback worker are started; tests put failing ones in their place.
using InstallHookFunction = HHOOK (*)(int idHook, HOOKPROC procedure);
using StartThreadFunction = bool (*)(AFX_THREADPROC procedure, LPVOID parameter);
HHOOK InstallSystemHook(int idHook, HOOKPROC procedure);

// Appends a separator and the About item, when the About text is there to load.
void AppendAboutItem(HMENU menu);

// The address behind the web-address button.
extern const wchar_t kHomePageUrl[];

// The one window the user works in. It owns all of the program's state.
class CPelagonDlg : public CDialogEx {
public:
    explicit CPelagonDlg(CWnd* parent = nullptr);
    CPelagonDlg(const CPelagonDlg&) = delete;
    CPelagonDlg& operator=(const CPelagonDlg&) = delete;

    ScriptList m_scripts;
    MouseScript m_current;
    // Installed when an activity starts. Every way an activity ends resets them, which removes
    // the hook and leaves the handle null.
    UniqueHook m_mouseHook;
    UniqueHook m_keyboardHook;
    // From the start of a playback worker until OnPlaybackDone: the worker reads the list
    // and the current script, and the keyboard hook is the playback's, so every command
    // that reaches the hidden dialog (queued input, another program's message) and would
    // record, play, or read or change the list, the current script or a file is refused.
    bool m_workerRunning = false;
    // Signalled by the worker as the last thing it does.
    UniqueHandle m_workerEnded;
    // Set with g_playing cleared: ends the worker's wait at once. Manual reset, reset
    // when a playback starts.
    UniqueHandle m_playbackStop;
    std::int32_t m_scriptCount = 0;
    bool m_recording = false;
    COsdWindow m_osd;
    std::int64_t m_recordStart = 0;
    HICON m_hIcon = nullptr;
    CListBox m_list;
    CButton m_btnLoopSelected;
    CButton m_btnLoopRandom;
    CStatic m_lblLoop;
    InstallHookFunction m_installHook = &InstallSystemHook;
    StartThreadFunction m_startThread = &AfxBeginThread;
    // Told of every step of an end and of the hooks' and the worker's moments; set before the
    // dialog runs, and read by the worker too.
    ActivityWatcher* m_watcher = &NobodyWatching();

    void RefreshScriptList();

    // Recording
    void StartRecording();
    void StopRecording();
    LRESULT OnStopRecording(WPARAM wParam, LPARAM lParam);

    // Playback
    void OnPlaySelected();
    void OnLoopSelected();
    void OnPlayRandom();
    void OnLoopRandom();
    LRESULT OnPlaybackDone(WPARAM wParam, LPARAM lParam);
    // What Esc, Quit and the end of a play do to stop the worker: clear g_playing and wake
    // it from its wait.
    void RequestPlaybackStop();
    // Hides the dialog, shows the caption, hooks Esc and starts the worker; winds all of
    // it back when the hook or the worker cannot be had.
    void BeginPlayback(AFX_THREADPROC procedure);
    // Both random commands: the same checks, then `procedure` over the whole list; one that
    // `repeats` also refuses a list holding a script that takes no time.
    void BeginRandomPlayback(AFX_THREADPROC procedure, bool repeats);
    // Stops a running playback and waits until its worker has ended.
    void EndPlaybackForQuit();
    // Everything the end of a playback undoes; the dialog comes back unless Quit ends it.
    void WindUpPlayback(bool showDialog);

    // Script files
    void OnSave();
    void OnLoad();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnSysCommand(UINT nID, LPARAM lParam);
    bool OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnClearAll();
    void OnScriptSelChange();
    void OnQuit();
    void OnIgnoreCancel();
    void OnDeleteScript();
    void OnWebsite();
};

extern CPelagonDlg* g_pMainDlg;
// Set while a playback runs; the worker reads it, the user-interface thread writes it.
extern std::atomic<bool> g_playing;
