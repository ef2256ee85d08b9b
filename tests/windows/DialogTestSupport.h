#pragma once

#include <windows.h>

#include <functional>

#include "ui/PelagonDlg.h"

// Runs `body` from inside the main dialog's own modal loop, once the dialog is up, then
// ends it with IDABORT when `endAfterBody` is set. Returns what DoModal returned.
inline INT_PTR RunInsideMainDialog(CPelagonDlg& dlg, const std::function<void(CPelagonDlg&)>& body,
                                   bool endAfterBody = true) {
    static bool endAfter = true;
    endAfter = endAfterBody;
    static const std::function<void(CPelagonDlg&)>* pending = nullptr;
    static CPelagonDlg* target = nullptr;
    pending = &body;
    target = &dlg;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (pending == nullptr) return;
        auto* run = pending;
        pending = nullptr;
        (*run)(*target);
        if (endAfter && target->m_hWnd != nullptr) target->EndDialog(IDABORT);
    });
    INT_PTR result = dlg.DoModal();
    ::KillTimer(nullptr, timer);
    pending = nullptr;
    return result;
}

// Pumps the thread's messages for about `ms` milliseconds.
inline void PumpMessages(DWORD ms) {
    const DWORD start = ::GetTickCount();
    MSG message;
    while (::GetTickCount() - start < ms) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(1);
    }
}
