#include "osd/OsdLayout.h"

#include <cwctype>

namespace {

// Sizes are given at 96 DPI. Every step is kept in single precision, each result
// stored in a float, so no wider intermediate changes where a value truncates.
float DpiScale(int dpi) {
    const float scale = static_cast<float>(dpi) / 96.0f;
    return scale;
}

}  // namespace

int OsdFontHeight(int fontSize, int dpi) {
    const float scale = DpiScale(dpi);
    const float height = static_cast<float>(-fontSize) * scale;
    return static_cast<int>(height);
}

int OsdHorizontalPad(int fontSize, int dpi) {
    const float scale = DpiScale(dpi);
    const float pad = static_cast<float>(fontSize / 4) * scale;
    return static_cast<int>(pad);
}

OsdPlacement LayoutOsd(int dpi, int textWidth, int textHeight, const OsdWorkArea& workArea,
                       int fontSize, int bottomMargin) {
    const float scale = DpiScale(dpi);
    const int pad = OsdHorizontalPad(fontSize, dpi);

    int w = textWidth + 2 * pad;
    const int h = textHeight;
    const int workWidth = workArea.right - workArea.left;
    if (w > workWidth) w = workWidth;

    int x = (workArea.left + workArea.right) / 2 - w / 2;

    const float above = static_cast<float>(workArea.bottom - h);
    const float margin = static_cast<float>(bottomMargin) * scale;
    const float top = above - margin;
    int y = static_cast<int>(top);

    // Right before left and bottom before top: when the window is larger than the work
    // area, its left and top edges are the ones kept on screen.
    if (x + w > workArea.right) x = workArea.right - w;
    if (x < workArea.left) x = workArea.left;
    if (y + h > workArea.bottom) y = workArea.bottom - h;
    if (y < workArea.top) y = workArea.top;

    return OsdPlacement{x, y, w, h};
}

OsdTextOffset OsdTextOrigin(int clientWidth, int clientHeight, int textWidth, int textHeight) {
    const int dx = textWidth <= clientWidth ? clientWidth / 2 - textWidth / 2 : 0;
    const int dy = clientHeight / 2 - textHeight / 2;
    return OsdTextOffset{dx, dy};
}

std::wstring CleanOsdText(const std::wstring& text) {
    std::wstring cleaned;
    cleaned.reserve(text.size());
    for (wchar_t c : text) {
        if (c != L'\n' && c != L'\r') cleaned.push_back(c);
    }

    auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<std::wint_t>(c)) != 0; };
    std::size_t first = 0;
    while (first < cleaned.size() && isSpace(cleaned[first])) ++first;
    std::size_t last = cleaned.size();
    while (last > first && isSpace(cleaned[last - 1])) --last;
    return cleaned.substr(first, last - first);
}
