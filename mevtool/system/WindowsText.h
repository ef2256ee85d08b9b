#pragma once

#include <windows.h>

#include <string>

#include "framework/SystemErrorText.h"

// UTF-8 for mevtool's paths and messages, UTF-16 for the system's calls.

namespace windows_text {
inline std::wstring WideFrom(const std::string& text, DWORD flags) {
    if (text.empty()) return std::wstring();
    const int length =
        ::MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
}  // namespace windows_text

// Empty when `text` is not valid UTF-8; a path is never empty otherwise.
inline std::wstring WideFromUtf8(const std::string& text) {
    return windows_text::WideFrom(text, MB_ERR_INVALID_CHARS);
}

// For text shown on a console: bytes that are not UTF-8 (a quoted piece of a file) show as
// U+FFFD rather than costing the whole line.
inline std::wstring ShownWideFromUtf8(const std::string& text) { return windows_text::WideFrom(text, 0); }

inline std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

// The system's text for `error`, or its number when the system has none.
inline std::string SystemReason(DWORD error) {
    const std::wstring text = SystemErrorText(error);
    if (text.empty()) return "system error " + std::to_string(error);
    return Utf8FromWide(text);
}

// The reason for a path WideFromUtf8 could not convert.
inline constexpr char kPathNotUtf8[] = "the path is not valid UTF-8";
