#pragma once

#include <windows.h>

// The program's message box: captioned with the application's name, owned by the main
// window, and given the warning icon when it asks for no icon and has only OK.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);

// The style the message box is shown with, for a requested `type`.
UINT MessageBoxStyleFor(UINT type);

// What finally shows the box, ::MessageBoxW in the program. Message boxes are modal, so
// tests put a recorder here that answers at once.
using ShowMessageBoxFunction = int(WINAPI*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
extern ShowMessageBoxFunction g_showMessageBox;
