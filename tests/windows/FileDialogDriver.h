#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/PelagonDlg.h"

inline std::wstring WindowText(HWND hwnd) {
    wchar_t text[512] = {};
    ::GetWindowTextW(hwnd, text, 512);
    return text;
}

// What one file dialog showed, and any other window that came up around it.
struct FileDialogVisit {
    bool seen = false;
    std::wstring title;
    std::wstring initialName;
    std::vector<std::wstring> fileTypes;
    bool stayedOpen = false;
    std::vector<std::wstring> strayWindows;
};

// Answers the next file dialog of this thread as a user would: the path typed into the
// name box and confirmed, or Cancel when there is no path. A window that asks anything
// more (a prompt, a dialog that stays open) is noted and dismissed, so a fault shows
// as a failed check rather than a test that waits for ever.
class FileDialogDriver {
public:
    explicit FileDialogDriver(std::optional<std::wstring> answer) : m_answer(std::move(answer)) {
        s_driver = this;
        m_timer = ::SetTimer(nullptr, 0, 20, &Tick);
    }
    ~FileDialogDriver() {
        ::KillTimer(nullptr, m_timer);
        s_driver = nullptr;
    }
    FileDialogDriver(const FileDialogDriver&) = delete;
    FileDialogDriver& operator=(const FileDialogDriver&) = delete;

    FileDialogVisit visit;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (s_driver != nullptr) s_driver->Step();
    }

    static std::vector<HWND> VisibleDialogsOfThisThread() {
        std::vector<HWND> found;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND hwnd, LPARAM list) -> BOOL {
                wchar_t className[16] = {};
                ::GetClassNameW(hwnd, className, 16);
                if (::IsWindowVisible(hwnd) && std::wstring(className) == L"#32770") {
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void Step() {
        for (HWND window : VisibleDialogsOfThisThread()) {
            if (g_pMainDlg != nullptr && window == g_pMainDlg->m_hWnd) continue;
            if (window == m_fileDialog) {
                // Confirmed a while ago and still there: it refused the answer.
                if (++m_ticksSinceAnswer > 25) {
                    visit.stayedOpen = true;
                    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                }
                continue;
            }
            HWND nameBox = ::GetDlgItem(window, 1152);
            if (!visit.seen && nameBox != nullptr) {
                Answer(window, nameBox);
                continue;
            }
            visit.strayWindows.push_back(WindowText(window) + L": " + WindowText(::GetDlgItem(window, 0xFFFF)));
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    }

    void Answer(HWND dialog, HWND nameBox) {
        visit.seen = true;
        visit.title = WindowText(dialog);
        visit.initialName = WindowText(nameBox);
        HWND types = ::GetDlgItem(dialog, 1136);
        const int count = types != nullptr ? static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            ::SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            visit.fileTypes.push_back(text);
        }
        m_fileDialog = dialog;
        if (m_answer) {
            ::SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_answer->c_str()));
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else {
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    }

    static inline FileDialogDriver* s_driver = nullptr;
    std::optional<std::wstring> m_answer;
    UINT_PTR m_timer = 0;
    HWND m_fileDialog = nullptr;
    int m_ticksSinceAnswer = 0;
};

