/*
 * Keeps the application object reachable: the constructor stores it in g_app, which AfxGetApp and
 * AfxGetMainWnd read, so both return null before it is built and after it is destroyed.
 */
#include "framework/WinApp.h"

#include <vector>

#include "framework/Wnd.h"

namespace {
CWinApp* g_app = nullptr;

std::wstring ModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        // A path that does not fit returns the full buffer size, so equality means it was cut: 260
        // characters are retried with 520.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}
}  // namespace

std::wstring AppNameFromModulePath(const std::wstring& modulePath) {
    std::size_t slash = modulePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    std::size_t dot = name.find_last_of(L'.');
    // `C:\Tools\app.v2.exe` gives `app.v2`; a name whose only dot comes first, such as `.exe`,
    // stays whole.
    if (dot != std::wstring::npos && dot != 0) name.erase(dot);
    return name;
}

CWinApp::CWinApp() : m_appName(AppNameFromModulePath(ModulePath())) { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
        // The program reads no command line, so a restarted copy needs none.
        ::RegisterApplicationRestart(L"", 0);
    }
    return TRUE;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }
