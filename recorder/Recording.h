#pragma once

#include <windows.h>

#include <cstdint>

// The low-level hook procedures of a recording and the event they append. They have no
// object of their own and reach the dialog through g_pMainDlg.
LRESULT CALLBACK RecordMouseProc(int nCode, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RecordKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam);
void AddEvent(POINT pt, std::int32_t action);
