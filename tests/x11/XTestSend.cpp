// Sends input through XTest, one step a line read from standard input, for the tests and the
// benchmark of recording:
//   move X Y | press BUTTON | release BUTTON | key KEYSYM [HELD_KEYSYM] | pause MS
//   burst COUNT RATE    COUNT moves to distinct points (BurstPoint), RATE a second (0: unpaced)
//   grab pointer|keyboard   an active grab, as another program's menu holds one, kept until the
//                           input ends; prints "grabbed" once it is held
// Each step is on the server before the next begins; a burst is synced at its end only, and
// prints the monotonic time in ns at which each of its moves was sent, one a line.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mevtool/system/MonotonicClockPosix.h"

namespace {

// The same points as the tests' burst_point: each move goes somewhere new.
void BurstPoint(int i, int& x, int& y) {
    x = 10 + i % 1200;
    y = 10 + i / 1200 * 300 + i % 7;
}

KeyCode Code(Display* display, const std::string& name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "XTestSend: cannot open display\n");
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string step;
        if (!(words >> step)) continue;
        if (step == "move") {
            int x = 0, y = 0;
            words >> x >> y;
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        } else if (step == "press" || step == "release") {
            unsigned button = 0;
            words >> button;
            XTestFakeButtonEvent(display, button, step == "press", CurrentTime);
        } else if (step == "key") {
            std::string name, held;
            words >> name >> held;
            const KeyCode code = Code(display, name);
            const KeyCode modifier = held.empty() ? 0 : Code(display, held);
            if (code == 0 || (!held.empty() && modifier == 0)) {
                std::fprintf(stderr, "XTestSend: no key %s\n", line.c_str());
                return 2;
            }
            if (modifier != 0) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            if (modifier != 0) XTestFakeKeyEvent(display, modifier, False, CurrentTime);
        } else if (step == "pause") {
            long ms = 0;
            words >> ms;
            SleepUntilMonotonicNs(MonotonicNs() + ms * 1000000);
        } else if (step == "burst") {
            int count = 0;
            long rate = 0;
            words >> count >> rate;
            std::vector<std::int64_t> sent;
            sent.reserve(static_cast<std::size_t>(count));
            const std::int64_t start = MonotonicNs();
            for (int i = 0; i < count; ++i) {
                if (rate > 0) SleepUntilMonotonicNs(start + static_cast<std::int64_t>(i) * 1000000000 / rate);
                int x = 0, y = 0;
                BurstPoint(i, x, y);
                XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                XFlush(display);
                sent.push_back(MonotonicNs());
            }
            XSync(display, False);
            for (const std::int64_t at : sent) std::printf("%lld\n", static_cast<long long>(at));
            std::fflush(stdout);
            continue;
        } else if (step == "grab") {
            std::string what;
            words >> what;
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                                InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
            XMapWindow(display, window);
            XSync(display, False);
            const int status =
                what == "pointer"
                    ? XGrabPointer(display, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime)
                    : XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (status != GrabSuccess) {
                std::fprintf(stderr, "XTestSend: the %s grab failed: %d\n", what.c_str(), status);
                return 2;
            }
            XSync(display, False);
            std::printf("grabbed\n");
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "XTestSend: unknown step: %s\n", line.c_str());
            return 2;
        }
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
