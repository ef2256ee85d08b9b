#pragma once

#include <windows.h>

// The program's message box: captioned with the application's name, owned by the main
// window, and given the warning icon when it asks for no icon and has only OK.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);

// The style the message box is shown with, for a requested `type`.
UINT MessageBoxStyleFor(UINT type);
