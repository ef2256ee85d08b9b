/*
 * Ties C++ objects to window handles through a window property. CreateEx passes `this` as the
 * creation parameter, StaticWindowProc binds it at WM_NCCREATE, and from then on it looks the
 * object up for each message and hands the message to the virtual WindowProc. WM_NCDESTROY ends
 * the tie, after which the object may be gone. AfxRegisterWndClass supplies the window classes
 * that use this procedure.
 */
#include "framework/Wnd.h"

#include <map>
#include <string>
#include <tuple>

#include "framework/WinApp.h"

namespace {
// Window property that points from a window to the object behind it.
constexpr wchar_t kObjectProperty[] = L"Pelagon.CWnd";
}  // namespace

// The derived part is already gone here, so messages sent by the destruction reach CWnd's own
// virtual functions, not the overrides.
CWnd::~CWnd() {
    // Only a window this object still runs is destroyed with it.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    return static_cast<CWnd*>(::GetPropW(hwnd, kObjectProperty));
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::BindHandle(HWND hwnd) {
    m_hWnd = hwnd;
    ::SetPropW(hwnd, kObjectProperty, this);
}

void CWnd::UnbindHandle() {
    if (m_hWnd != nullptr) ::RemovePropW(m_hWnd, kObjectProperty);
    CWinApp* app = AfxGetApp();
    // Keeps AfxGetMainWnd from handing out an object whose window is gone.
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    m_hWnd = nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                    const RECT& rect, HWND parent, UINT id) {
    HWND hwnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), this);
    return hwnd != nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* self = nullptr;
    // WM_NCCREATE arrives inside CreateWindowExW, so m_hWnd is set before CreateEx returns and
    // handlers of later creation messages can use it.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<CWnd*>(create->lpCreateParams);
        if (self != nullptr) self->BindHandle(hwnd);
    } else {
        self = FromHandlePermanent(hwnd);
    }
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // bound yet.
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    // No exception may unwind into the system's code.
    try {
        result = self->WindowProc(message, wParam, lParam);
    } catch (...) {
        result = ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // Unbinding comes first because PostNcDestroy may delete the object. `self` must not be
        // touched after that call, and the result is therefore kept in a local.
        self->UnbindHandle();
        self->PostNcDestroy();
    }
    return result;
}

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // One class per distinct set of attributes, named after them, registered on first use.
    static std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::wstring> classes;
    auto key = std::make_tuple(classStyle, cursor, background, icon);
    auto found = classes.find(key);
    if (found != classes.end()) return found->second.c_str();

    wchar_t name[96];
    swprintf(name, 96, L"Pelagon:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
             static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    // Every window of ours goes through the trampoline, which takes CreateEx's `this`.
    wc.lpfnWndProc = CWnd::StaticWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // The name spells out all four attributes, so a class already registered under it counts as
    // success.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    // Map entries do not move when others are added, so the returned pointer stays valid as
    // further classes are registered.
    return classes.emplace(key, name).first->second.c_str();
}

BOOL AfxPreTranslateMessage(MSG* message) {
    // Starts at the message's own window, so a child is asked before its ancestors. A message
    // posted to the thread has a null window and is offered to no one.
    for (HWND hwnd = message->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(message)) return TRUE;
    }
    return FALSE;
}
