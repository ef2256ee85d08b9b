#pragma once
// Top-level windows by title, for the test tools that answer questions about another program's
// windows.
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

// The title without sending a message, so a hung program cannot stall the tool.
inline std::wstring TitleOf(HWND hwnd) {
    wchar_t buffer[1024] = {};
    InternalGetWindowText(hwnd, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

// In Z order, topmost first.
inline std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Those titled exactly `title`, in Z order: a message box shares its caption with the owner it
// disables, so there may be several.
inline std::vector<HWND> TopLevelWindowsTitled(const std::wstring& title) {
    std::vector<HWND> found;
    for (HWND hwnd : TopLevelWindows()) {
        if (TitleOf(hwnd) == title) found.push_back(hwnd);
    }
    return found;
}
