// A plain X client that stamps the pointer input it receives, for replays measured without Wine
// between the X server and the target: a window over the whole screen, and for every motion,
// press and release a line "KIND X Y NS" (NS: CLOCK_MONOTONIC_RAW when the event was read),
// after a first line "READY". Ends when the display goes away or on SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <ctime>

namespace {
long long RawNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

const char* ButtonKind(unsigned button, bool press) {
    if (button == Button1) return press ? "ldown" : "lup";
    if (button == Button3) return press ? "rdown" : "rup";
    return press ? "otherdown" : "otherup";
}
}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "motion_stamp: cannot open the display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // No window manager runs on the measuring display; override-redirect keeps the window where
    // it is put whatever runs.
    attributes.override_redirect = True;
    attributes.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask | ExposureMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                        DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    std::printf("READY\n");
    std::fflush(stdout);
    for (;;) {
        XNextEvent(display, &event);
        const long long ns = RawNs();
        switch (event.type) {
        case MotionNotify:
            std::printf("move %d %d %lld\n", event.xmotion.x_root, event.xmotion.y_root, ns);
            break;
        case ButtonPress:
        case ButtonRelease:
            std::printf("%s %d %d %lld\n", ButtonKind(event.xbutton.button, event.type == ButtonPress),
                        event.xbutton.x_root, event.xbutton.y_root, ns);
            break;
        default:
            continue;
        }
        std::fflush(stdout);
    }
}
