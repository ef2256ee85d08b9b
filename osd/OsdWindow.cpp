/*
 * Shows a short caption in a click-through popup sized to its text. ShowText stores the cleaned
 * text, has UpdateLayout measure it and place the window, then shows it; OnPaint measures the same
 * stored text again with the same font settings, so drawing and layout agree. CreateOverlay has to
 * succeed first, otherwise ShowText only stores the text. A one-shot timer ends the display by
 * hiding the window or, with m_autoDelete set, by destroying it.
 */
#include "osd/OsdWindow.h"

#include "framework/Gdi.h"
#include "framework/WinApp.h"
#include "osd/OsdLayout.h"

namespace {
// The caption font: the user's menu font at the caption's height for this DPI.
HFONT CreateCaptionFont(int fontSize, int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    // Replaces the menu font's own height: size 35 at 144 DPI gives -35 * 1.5 = -52.5, truncated
    // to -52.
    font.lfHeight = OsdFontHeight(fontSize, dpi);
    return ::CreateFontIndirectW(&font);
}

SIZE MeasureText(HDC dc, const std::wstring& text) {
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    return extent;
}
}  // namespace

BOOL COsdWindow::CreateOverlay() {
    if (::GetDesktopWindow() == nullptr) return FALSE;

    LPCWSTR className = AfxRegisterWndClass(CS_SAVEBITS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr);
    RECT empty{0, 0, 0, 0};
    if (className == nullptr ||
        !CreateEx(WS_EX_TOOLWINDOW, className, L"", WS_POPUP | WS_VISIBLE, empty, nullptr, 0)) {
        return FALSE;
    }

    // Added after creation: the window never takes the activation or a click.
    LONG exStyle = ::GetWindowLongW(m_hWnd, GWL_EXSTYLE);
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, exStyle | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT);
    ::SetLayeredWindowAttributes(m_hWnd, 0, kOpacity, LWA_ALPHA);
    ShowWindow(SW_HIDE);
    return TRUE;
}

void COsdWindow::ShowText(std::wstring text) {
    m_text = CleanOsdText(text);
    if (!IsWindow()) return;

    // A hide still pending from the previous caption would cut this one short.
    KillTimer(kHideTimerId);
    UpdateLayout();
    InvalidateRect(nullptr, TRUE);
    // SW_SHOW would activate it despite WS_EX_NOACTIVATE; the window beneath keeps the keyboard
    // while recording or replaying.
    ShowWindow(SW_SHOWNOACTIVATE);
    // With a duration of zero or less no timer starts, and the caption stays until something else
    // hides it.
    if (m_durationMs > 0) SetTimer(kHideTimerId, static_cast<UINT>(m_durationMs));
}

void COsdWindow::UpdateLayout() {
    WindowDC dc(m_hWnd);
    const int dpi = ::GetDeviceCaps(dc.get(), LOGPIXELSX);

    SIZE extent{};
    {
        // Declared before `selected` and so destroyed after it: the selection ends before the font
        // goes.
        GdiObject font(CreateCaptionFont(m_fontSize, dpi));
        SelectedObject selected(dc.get(), font.get());
        extent = MeasureText(dc.get(), m_text);
    }

    // The monitor of the main window, even while that window is hidden.
    CWnd* main = AfxGetMainWnd();
    HMONITOR monitor = ::MonitorFromWindow(main != nullptr ? main->GetSafeHwnd() : nullptr,
                                           MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    const OsdWorkArea work{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};

    // At 96 DPI, text 400 x 47 in a 1920 x 1040 work area with font size 35 and margin 60 gets pad
    // 8, width 416, x = 960 - 208 = 752 and y = 1040 - 47 - 60 = 933.
    const OsdPlacement place = LayoutOsd(dpi, extent.cx, extent.cy, work, m_fontSize, m_bottomMargin);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, place.x, place.y, place.width, place.height, SWP_NOACTIVATE);
}

LRESULT COsdWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void COsdWindow::OnPaint() {
    PaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    FillSolidRect(dc.get(), client, kBackgroundColor);
    ::SetBkMode(dc.get(), TRANSPARENT);

    const int dpi = ::GetDeviceCaps(dc.get(), LOGPIXELSX);
    GdiObject font(CreateCaptionFont(m_fontSize, dpi));
    SelectedObject selected(dc.get(), font.get());
    const SIZE extent = MeasureText(dc.get(), m_text);
    // For a client width of 416 and text width of 400, dx is 208 - 200 = 8, the pad that the
    // layout added.
    const OsdTextOffset offset =
        OsdTextOrigin(client.right - client.left, client.bottom - client.top, extent.cx, extent.cy);
    RECT textRect = client;
    ::OffsetRect(&textRect, offset.dx, offset.dy);

    auto draw = [&](const RECT& rect) {
        RECT copy = rect;
        ::DrawTextW(dc.get(), m_text.c_str(), static_cast<int>(m_text.size()), &copy, DT_SINGLELINE);
    };
    // A one-pixel dark outline keeps the letters readable on any background.
    ::SetTextColor(dc.get(), kOutlineColor);
    const POINT outline[] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    // The four diagonal copies come first, so the final draw in m_textColor lies on top of them.
    for (const POINT& shift : outline) {
        RECT moved = textRect;
        ::OffsetRect(&moved, shift.x, shift.y);
        draw(moved);
    }
    ::SetTextColor(dc.get(), m_textColor);
    draw(textRect);
}

// OnPaint fills the whole client area itself, so erasing beforehand would only add flicker.
BOOL COsdWindow::OnEraseBkgnd(HDC) { return FALSE; }

void COsdWindow::OnTimer(UINT_PTR id) {
    // A window timer repeats until killed, so this makes it fire once per caption.
    KillTimer(id);
    Default(WM_TIMER, id, 0);
    if (m_autoDelete) {
        // Destruction can end in PostNcDestroy deleting this object, so no member may be used
        // afterwards.
        DestroyWindow();
    } else {
        ShowWindow(SW_HIDE);
    }
}

BOOL COsdWindow::PreTranslateMessage(MSG* message) {
    if (message->message == WM_KEYDOWN && (message->wParam == VK_ESCAPE || message->wParam == VK_RETURN)) {
        return TRUE;
    }
    return CWnd::PreTranslateMessage(message);
}

void COsdWindow::PostNcDestroy() {
    CWnd::PostNcDestroy();
    // Must stay the last statement, and m_autoDelete requires an object allocated with new.
    if (m_autoDelete) delete this;
}
