#pragma once

#include <string>

// The caption's geometry from the screen's DPI, the measured text and the work area:
// sizes are given at 96 DPI and scaled in single precision, truncating toward zero.
struct OsdWorkArea {
    int left;
    int top;
    int right;
    int bottom;
};

struct OsdPlacement {
    int x;
    int y;
    int width;
    int height;
};

// The caption font's lfHeight: -fontSize scaled (negative: character height).
int OsdFontHeight(int fontSize, int dpi);

// The horizontal margin on each side of the text.
int OsdHorizontalPad(int fontSize, int dpi);

OsdPlacement LayoutOsd(int dpi, int textWidth, int textHeight, const OsdWorkArea& workArea,
                       int fontSize, int bottomMargin);

// Where the text is drawn inside a client area of the given size, so that it is centred
// and a text wider than the window starts at its left edge.
struct OsdTextOffset {
    int dx;
    int dy;
};
OsdTextOffset OsdTextOrigin(int clientWidth, int clientHeight, int textWidth, int textHeight);

// Line breaks removed, then leading and trailing white space (iswspace) trimmed.
std::wstring CleanOsdText(const std::wstring& text);
