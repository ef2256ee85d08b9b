#pragma once

#include <windows.h>

#include <string>

class CWnd;

// Restart-manager support: the process asks to be restarted, nothing more.
constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The application object. Exactly one exists, a global of a derived class; the entry
// point calls its InitInstance and ends the process when it returns.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();

    // The application's name: the executable's file name without its extension.
    const std::wstring& AppName() const { return m_appName; }

    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;

private:
    std::wstring m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The file name of `modulePath` without folder and extension.
std::wstring AppNameFromModulePath(const std::wstring& modulePath);
