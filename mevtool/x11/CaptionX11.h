#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

// The caption Pelagon shows while it records or plays ("REC (Esc to stop)"), on X11: laid out
// as the Windows caption is, bottom-centre, above the other windows, translucent where a
// compositor runs, and taking no input, so every click falls through to the window beneath.
// It lives on a connection and a thread of its own and is shown from construction to
// destruction. As on Windows, a caption that cannot be shown is no reason to stop.
class CaptionX11 {
public:
    explicit CaptionX11(const std::string& text);
    ~CaptionX11();
    CaptionX11(const CaptionX11&) = delete;
    CaptionX11& operator=(const CaptionX11&) = delete;

private:
    void Create();
    void Draw();
    void Serve();

    std::string m_text;
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_width = 0;
    int m_height = 0;
    int m_quit[2] = {-1, -1};
    std::atomic<bool> m_lost{false};
    std::thread m_thread;
};
