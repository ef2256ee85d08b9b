/*
 * Swaps the global message box pointer for a static function that stores each call in a static
 * list, since a plain function pointer carries no object to store into.
 */
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/MessageBox.h"

// Stands in for the modal message box while it lives: records each box and answers OK.
class MessageRecorder {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        UINT style;
    };

    MessageRecorder() {
        // The list outlives each recorder, so without this a test would also see the boxes of an
        // earlier one.
        boxes().clear();
        g_showMessageBox = &Record;
    }
    ~MessageRecorder() { g_showMessageBox = &::MessageBoxW; }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    static std::vector<Box>& boxes() {
        static std::vector<Box> recorded;
        return recorded;
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const Box& box : boxes()) texts.push_back(box.text);
        return texts;
    }

private:
    static int WINAPI Record(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
        boxes().push_back(Box{text, caption, style});
        return IDOK;
    }
};
