#include "ui/PelagonDlg.h"

#include <shellapi.h>

#include <string>

#include "framework/Gdi.h"
#include "model/ScriptList.h"
#include "ui/AboutDlg.h"

// Null until OnInitDialog has set up the controls, icons and caption window.
CPelagonDlg* g_pMainDlg = nullptr;

const wchar_t kHomePageUrl[] = L"https://pelagon.example.com/";

CPelagonDlg::CPelagonDlg(CWnd* parent) : CDialogEx(IDD_MAIN_DIALOG, parent) {
    m_hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    g_playing = false;
    m_workerEnded.reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    m_playbackStop.reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
}

// Ties the control members to their windows; OnInitDialog calls its base first because the members
// are of use only after this.
void CPelagonDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCRIPT_LIST, m_list);
    DDX_Control(pDX, IDC_LOOP_SELECTED, m_btnLoopSelected);
    DDX_Control(pDX, IDC_LOOP_RANDOM, m_btnLoopRandom);
    DDX_Control(pDX, IDC_LOOP_LABEL, m_lblLoop);
}

// The dialog's message table: every message and command it answers.
bool CPelagonDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // comparing: 0xF063 is still 0xF060, the close command.
        if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return false;
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return true;
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return true;
    case WM_STOP_RECORDING:
        result = OnStopRecording(wParam, lParam);
        return true;
    case WM_PLAYBACK_DONE:
        result = OnPlaybackDone(wParam, lParam);
        return true;
    case WM_COMMAND:
        break;
    default:
        return CDialogEx::OnMessage(message, wParam, lParam, result);
    }

    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_SCRIPT_LIST) {
        if (code != LBN_SELCHANGE) return false;
        OnScriptSelChange();
        return true;
    }
    // BN_CLICKED is zero, which is also the code the dialog manager sends when Enter or Esc stands
    // in for IDOK or IDCANCEL.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_RECORD: StartRecording(); return true;
    case IDC_PLAY_SELECTED: OnPlaySelected(); return true;
    case IDC_LOOP_SELECTED: OnLoopSelected(); return true;
    case IDC_LOOP_RANDOM: OnLoopRandom(); return true;
    case IDC_SAVE: OnSave(); return true;
    case IDC_LOAD: OnLoad(); return true;
    case IDC_CLEAR_ALL: OnClearAll(); return true;
    case IDOK: OnQuit(); return true;
    case IDCANCEL: OnIgnoreCancel(); return true;
    case IDC_DELETE: OnDeleteScript(); return true;
    case IDC_PLAY_RANDOM: OnPlayRandom(); return true;
    case IDC_WEBSITE: OnWebsite(); return true;
    default: return false;
    }
}

BOOL CPelagonDlg::OnInitDialog() {
    m_recording = false;
    CDialogEx::OnInitDialog();

    // The repeat commands have no place in the dialog; their controls stay hidden.
    m_lblLoop.ShowWindow(SW_HIDE);
    m_btnLoopSelected.ShowWindow(SW_HIDE);
    m_btnLoopRandom.ShowWindow(SW_HIDE);

    // FALSE asks for this window's own copy of the system menu, so the added item shows up in no
    // other window.
    HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE);
    if (systemMenu != nullptr) AppendAboutItem(systemMenu);

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // Without a caption window recording and playback still work, so a failure is ignored.
    m_osd.CreateOverlay();
    m_osd.m_durationMs = 0;

    g_pMainDlg = this;
    return TRUE;
}

// The text is loaded before anything is appended, so a missing or empty string leaves no stray
// separator at the end of the menu.
void AppendAboutItem(HMENU menu) {
    wchar_t aboutText[256] = {};
    if (::LoadStringW(::GetModuleHandleW(nullptr), IDS_ABOUTBOX, aboutText, 256) <= 0 || aboutText[0] == L'\0') {
        return;
    }
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, aboutText);
}

// Adds the rows in script order so that a selected row can be turned back into an index. Emptying
// the list also drops the selection.
void CPelagonDlg::RefreshScriptList() {
    m_list.ResetContent();
    for (std::size_t i = 0; i < m_scripts.size(); ++i) m_list.AddString(ScriptRowLabel(i));
}

void CPelagonDlg::OnSysCommand(UINT, LPARAM) {
    CAboutDlg about;
    about.DoModal();
}

bool CPelagonDlg::OnPaint() {
    if (!IsIconic()) return false;  // the dialog manager paints as usual

    const PaintDC paint(m_hWnd);
    const HDC dc = paint.get();
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    return true;
}

HCURSOR CPelagonDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CPelagonDlg::OnScriptSelChange() {
    if (m_workerRunning) return;
    const auto index = ScriptIndexFromSelection(m_list.GetCurSel(), m_scripts.size());
    if (!index) return;
    m_current = m_scripts[*index];
}

void CPelagonDlg::OnDeleteScript() {
    if (m_workerRunning) return;
    const auto index = ScriptIndexFromSelection(m_list.GetCurSel(), m_scripts.size());
    if (!index) return;
    EraseScriptAt(m_scripts, *index);
    RefreshScriptList();
}

void CPelagonDlg::OnClearAll() {
    if (m_workerRunning) return;
    m_scripts.clear();
    RefreshScriptList();
}

void CPelagonDlg::OnQuit() {
    // The worker reads this dialog's scripts and posts to it, so it must be gone first.
    EndPlaybackForQuit();
    CDialogEx::OnOK();
}

// Esc and the close box reach a dialog as IDCANCEL. Handling it with an empty body keeps the
// default from closing the window.
void CPelagonDlg::OnIgnoreCancel() {}

void CPelagonDlg::OnWebsite() {
    ::ShellExecuteW(nullptr, nullptr, kHomePageUrl, nullptr, nullptr, SW_SHOW);
}
