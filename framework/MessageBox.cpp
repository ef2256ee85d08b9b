/*
 * Works without an application object or main window too: the caption is then empty and the owner
 * null.
 */
#include "framework/MessageBox.h"

#include "framework/WinApp.h"
#include "framework/Wnd.h"

ShowMessageBoxFunction g_showMessageBox = &::MessageBoxW;

UINT MessageBoxStyleFor(UINT type) {
    // MB_OK is zero, so it is recognised by masking out the other bits.
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK) type |= MB_ICONEXCLAMATION;
    return type;
}

int AfxMessageBox(LPCWSTR text, UINT type) {
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    HWND owner = main != nullptr ? main->GetSafeHwnd() : nullptr;
    LPCWSTR caption = app != nullptr ? app->AppName().c_str() : L"";
    return g_showMessageBox(owner, text, caption, MessageBoxStyleFor(type));
}
