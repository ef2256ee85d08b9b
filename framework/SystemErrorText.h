#pragma once

#include <windows.h>

#include <string>

// The system's description of `osError` as one line without the closing full stop, or empty
// when the system has none.
std::wstring SystemErrorText(DWORD osError);
