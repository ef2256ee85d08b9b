#include "mevtool/x11/CaptionX11.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "osd/OsdLayout.h"

namespace {

// A broken connection makes Xlib exit unless this returns; the caption then just goes.
void NoteLostConnection(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

// The Windows caption's sizes at 96 DPI, colours and opacity.
constexpr int kFontSize = 35;
constexpr int kBottomMargin = 60;
constexpr unsigned long kBackground = 0x202020;
constexpr unsigned short kOutline = 0x1010;
constexpr unsigned long kOpacity = 180;

// X11 has no system DPI; fonts follow the Xft.dpi resource where the desktop sets one.
int DisplayDpi(Display* display) {
    const char* value = XGetDefault(display, "Xft", "dpi");
    const int dpi = value != nullptr ? std::atoi(value) : 0;
    return dpi > 0 ? dpi : 96;
}

// The desktop's work area without its panels where the window manager says it, else the screen.
OsdWorkArea WorkArea(Display* display) {
    const int screen = DefaultScreen(display);
    OsdWorkArea area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 4) {
        const long* values = reinterpret_cast<const long*>(data);
        area = OsdWorkArea{static_cast<int>(values[0]), static_cast<int>(values[1]),
                           static_cast<int>(values[0] + values[2]), static_cast<int>(values[1] + values[3])};
    }
    if (data != nullptr) XFree(data);
    return area;
}

XftFont* OpenCaptionFont(Display* display, int dpi) {
    const double pixels = -OsdFontHeight(kFontSize, dpi);
    return XftFontOpen(display, DefaultScreen(display), XFT_FAMILY, XftTypeString, "sans", XFT_PIXEL_SIZE,
                       XftTypeDouble, pixels, nullptr);
}

void SetName(Display* display, Window window, const std::string& text) {
    XStoreName(display, window, text.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

CaptionX11::CaptionX11(const std::string& text) : m_text(text) {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return;
    if (pipe2(m_quit, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    XSetIOErrorExitHandler(m_display, &NoteLostConnection, &m_lost);
    Create();
    if (m_window == 0) return;
    m_thread = std::thread([this] { Serve(); });
}

CaptionX11::~CaptionX11() {
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_quit[1], &byte, 1);
        m_thread.join();
    }
    if (m_display != nullptr && !m_lost) {
        if (m_window != 0) XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    for (int& end : m_quit) {
        if (end >= 0) close(end);
    }
}

void CaptionX11::Create() {
    const int dpi = DisplayDpi(m_display);
    XftFont* font = OpenCaptionFont(m_display, dpi);
    if (font == nullptr) return;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(m_display, font, reinterpret_cast<const FcChar8*>(m_text.data()),
                       static_cast<int>(m_text.size()), &extents);
    const int textHeight = font->ascent + font->descent;
    XftFontClose(m_display, font);
    const OsdPlacement place = LayoutOsd(dpi, extents.xOff, textHeight, WorkArea(m_display), kFontSize, kBottomMargin);
    m_width = place.width;
    m_height = place.height;

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kBackground;
    attributes.event_mask = ExposureMask | VisibilityChangeMask;
    m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), place.x, place.y,
                             static_cast<unsigned>(place.width), static_cast<unsigned>(place.height), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    SetName(m_display, m_window, m_text);
    // An empty input region: the pointer and its clicks fall through to the window beneath.
    XShapeCombineRectangles(m_display, m_window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // A compositor reads this for the constant alpha the Windows caption has.
    const unsigned long opacity = kOpacity * 0xffffffffUL / 255;
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
    XMapRaised(m_display, m_window);
    XFlush(m_display);
}

void CaptionX11::Draw() {
    const int screen = DefaultScreen(m_display);
    const int dpi = DisplayDpi(m_display);
    XftFont* font = OpenCaptionFont(m_display, dpi);
    if (font == nullptr) return;
    XftDraw* draw = XftDrawCreate(m_display, m_window, DefaultVisual(m_display, screen), DefaultColormap(m_display, screen));
    if (draw == nullptr) {
        XftFontClose(m_display, font);
        return;
    }
    const FcChar8* text = reinterpret_cast<const FcChar8*>(m_text.data());
    const int length = static_cast<int>(m_text.size());
    XGlyphInfo extents{};
    XftTextExtentsUtf8(m_display, font, text, length, &extents);
    const OsdTextOffset origin = OsdTextOrigin(m_width, m_height, extents.xOff, font->ascent + font->descent);
    const int baseline = origin.dy + font->ascent;

    XftColor outline{};
    outline.color = XRenderColor{kOutline, kOutline, kOutline, 0xffff};
    XftColor letters{};
    letters.color = XRenderColor{0xffff, 0xffff, 0xffff, 0xffff};
    outline.pixel = 0x101010;
    letters.pixel = 0xffffff;
    XftColor background{};
    background.color = XRenderColor{0x2020, 0x2020, 0x2020, 0xffff};
    background.pixel = kBackground;
    XftDrawRect(draw, &background, 0, 0, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    const int offsets[4][2] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (const auto& offset : offsets) {
        XftDrawStringUtf8(draw, &outline, font, origin.dx + offset[0], baseline + offset[1], text, length);
    }
    XftDrawStringUtf8(draw, &letters, font, origin.dx, baseline, text, length);
    XftDrawDestroy(draw);
    XftFontClose(m_display, font);
    XFlush(m_display);
}

void CaptionX11::Serve() {
    pollfd watched[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_quit[0], POLLIN, 0}};
    for (;;) {
        while (!m_lost && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == Expose && event.xexpose.count == 0) Draw();
            // Kept above windows mapped after it, as the Windows caption stays topmost.
            if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
                XRaiseWindow(m_display, m_window);
                XFlush(m_display);
            }
        }
        if (m_lost) return;
        if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
        if ((watched[1].revents & POLLIN) != 0) return;
        // A connection that hung up is read once more, so Xlib's handler for a lost display
        // ends the activity as the loss of any of its connections does.
    }
}
