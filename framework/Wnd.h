#pragma once

#include <windows.h>

// A window object: thin over an HWND. Objects of this type own their window only when
// they created it themselves (CreateEx) or are a dialog; controls bound from a dialog
// template are just looked at through it.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    BOOL IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rect, erase); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    BOOL DestroyWindow();

    // Creates a window of a registered class whose messages come to WindowProc.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                  const RECT& rect, HWND parent, UINT id);

    // The object that created or runs this window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Offered every queued message for this window (or its children) before dispatch;
    // TRUE means it was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* message);

protected:
    // Window procedure of windows made with CreateEx. The default is DefWindowProcW.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message; the object may delete itself here.
    virtual void PostNcDestroy() {}

    // Binds and unbinds the object to its window for FromHandlePermanent.
    void BindHandle(HWND hwnd);
    void UnbindHandle();

public:
    // The class window procedure of every class from AfxRegisterWndClass.
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Registers (once) a window class with these attributes and returns its name.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon);

// Offers a queued message to the PreTranslateMessage of the objects behind its window
// and that window's ancestors. TRUE when one of them took it.
BOOL AfxPreTranslateMessage(MSG* message);
