#include "app/PelagonApp.h"

#include <commctrl.h>

#include "ui/PelagonDlg.h"
#ifdef PELAGON_DIAGNOSTICS
#include "diagnostics/DiagnosticWatcher.h"
#endif

CPelagonApp theApp;

CPelagonApp::CPelagonApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

BOOL CPelagonApp::InitInstance() {
    // The size is the structure's original 8 bytes, which every version accepts.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = 8;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();

    // No control container, shell manager, visual manager or registry key is set up:
    // the dialog hosts no ActiveX control, uses no shell or themed framework control,
    // and stores no settings, so none of them would change anything.

    {
        CPelagonDlg dlg;
#ifdef PELAGON_DIAGNOSTICS
        // The benchmark's build: its stops and its mouse hook are timed.
        dlg.m_watcher = &diagnostics::Watcher();
#endif
        m_pMainWnd = &dlg;
        dlg.DoModal();
        // The window is gone and m_pMainWnd was cleared with it.
    }
    return FALSE;
}
