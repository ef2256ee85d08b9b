/*
 * List box calls go straight to the window as messages and no rows are cached here, so m_hWnd must
 * be bound first.
 */
#pragma once

#include <windows.h>

#include <string>

#include "framework/Wnd.h"

// Thin wrappers over a dialog's controls, bound with DDX_Control.
class CListBox : public CWnd {
public:
    int GetCount() const { return static_cast<int>(::SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0)); }
    // LB_ERR (-1) when no row is selected; GetText turns that index into an empty string.
    int GetCurSel() const { return static_cast<int>(::SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return static_cast<int>(::SendMessageW(m_hWnd, LB_SETCURSEL, index, 0)); }
    void ResetContent() { ::SendMessageW(m_hWnd, LB_RESETCONTENT, 0, 0); }
    // In a sorted list box the returned index is where the row landed, not necessarily the end.
    int AddString(const std::wstring& text) {
        return static_cast<int>(::SendMessageW(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    std::wstring GetText(int index) const;
};

class CButton : public CWnd {};

class CStatic : public CWnd {};
