/*
 * Copies one list box row into a string, giving an empty one when the control reports an error.
 */
#include "framework/Controls.h"

std::wstring CListBox::GetText(int index) const {
    LRESULT length = ::SendMessageW(m_hWnd, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) return std::wstring();
    // LB_GETTEXT also writes a terminator, which the reported length leaves out.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    LRESULT copied = ::SendMessageW(m_hWnd, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}
