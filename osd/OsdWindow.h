#pragma once

#include <windows.h>

#include <string>

#include "framework/Wnd.h"

// The caption shown while recording or playing: a topmost, semi-transparent strip near
// the bottom of the screen that never takes the activation and lets clicks through.
class COsdWindow : public CWnd {
public:
    COsdWindow() = default;
    ~COsdWindow() override = default;

    // Creates the window hidden and with zero size. FALSE when it cannot be created.
    BOOL CreateOverlay();
    // Stores the cleaned text and, when the window exists, lays it out and shows it.
    void ShowText(std::wstring text);
    void UpdateLayout();

    BOOL PreTranslateMessage(MSG* message) override;

    std::wstring m_text;
    int m_durationMs = 800;
    COLORREF m_textColor = RGB(255, 255, 255);
    BOOL m_autoDelete = FALSE;
    int m_fontSize = 35;
    int m_bottomMargin = 60;

    static constexpr COLORREF kBackgroundColor = RGB(0x20, 0x20, 0x20);
    static constexpr COLORREF kOutlineColor = RGB(0x10, 0x10, 0x10);
    static constexpr BYTE kOpacity = 180;
    static constexpr UINT_PTR kHideTimerId = 1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void OnPaint();
    BOOL OnEraseBkgnd(HDC dc);
    void OnTimer(UINT_PTR id);
};
