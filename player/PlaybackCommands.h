#pragma once

#include <windows.h>

// The playback's keyboard hook and the four worker procedures; each worker takes the
// main dialog as its parameter and ends by posting WM_PLAYBACK_DONE.
LRESULT CALLBACK PlayKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam);
UINT PlaySelectedOnceProc(LPVOID dialog);
UINT PlaySelectedLoopProc(LPVOID dialog);
UINT PlayRandomOnceProc(LPVOID dialog);
UINT PlayRandomLoopProc(LPVOID dialog);
