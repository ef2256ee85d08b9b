#pragma once

#include <windows.h>

using AFX_THREADPROC = UINT (*)(LPVOID);

// Starts `procedure(parameter)` on a new thread that cleans up after itself when it
// returns. False when the thread could not be started. The priority, stack size and
// creation flags the program passes are the defaults, so they are not parameters.
bool AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter);
