// What the X11 endings tests ask of the display besides mevtool itself, on the display of
// DISPLAY:
//   x11_probe buttons              prints "left down" or "left up", then "right down" or "right
//                                  up": the server's own state (XQueryPointer), whoever pressed
//   x11_probe hold-keyboard        takes an active keyboard grab, as an open menu or a locker
//                                  does, says "held" and keeps it until standard input ends
//   x11_probe hold-escape MODIFIER takes Esc with one modifier (shift, control, mod1) as a
//                                  desktop's shortcut does, says "held", then prints "Escape
//                                  pressed" for each Esc it receives, until standard input ends
//   x11_probe watch-escape         says "held", then prints "Escape pressed" for each Esc that
//                                  reaches the root window as no grab holds it, until standard
//                                  input ends
//   x11_probe connections PID      prints the resource base of each connection of process PID,
//                                  how many passive grabs and how many windows it holds,
//                                  "0x400000 256 0" (XRes)
//   x11_probe kill BASE            kills the connection of that resource base, as xkill -id does
// Exit status 0, or 1 with the reason on standard error.

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& reason) {
    std::fprintf(stderr, "x11_probe: %s\n", reason.c_str());
    return 1;
}

// Until standard input ends, handing each event to `onEvent`.
template <typename OnEvent>
void HoldUntilInputEnds(Display* display, OnEvent onEvent) {
    std::printf("held\n");
    std::fflush(stdout);
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            onEvent(event);
        }
        if (poll(watched, 2, -1) < 0) return;
        if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) {
            char byte = 0;
            if (read(STDIN_FILENO, &byte, 1) <= 0) return;
        }
    }
}

int Buttons(Display* display) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        return Fail("the pointer is on another screen");
    }
    std::printf("left %s\nright %s\n", (mask & Button1Mask) != 0 ? "down" : "up",
                (mask & Button3Mask) != 0 ? "down" : "up");
    return 0;
}

int HoldKeyboard(Display* display) {
    const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    if (result != GrabSuccess) return Fail("the keyboard grab was refused: " + std::to_string(result));
    HoldUntilInputEnds(display, [](XEvent&) {});
    return 0;
}

bool g_refused = false;
int NoteRefusal(Display*, XErrorEvent*) {
    g_refused = true;
    return 0;
}

int HoldEscape(Display* display, const std::string& modifier) {
    unsigned int mask = 0;
    if (modifier == "shift") mask = ShiftMask;
    else if (modifier == "control") mask = ControlMask;
    else if (modifier == "mod1") mask = Mod1Mask;
    else return Fail("no modifier " + modifier);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XSetErrorHandler(&NoteRefusal);
    XGrabKey(display, escape, mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (g_refused) return Fail("Esc with " + modifier + " is held by another client");
    HoldUntilInputEnds(display, [escape](XEvent& event) {
        if (event.type == KeyPress && event.xkey.keycode == escape) {
            std::printf("Escape pressed\n");
            std::fflush(stdout);
        }
    });
    return 0;
}

int WatchEscape(Display* display) {
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    // With no window manager the focus follows the pointer, and over no window it is the root's.
    XSelectInput(display, DefaultRootWindow(display), KeyPressMask);
    XSync(display, False);
    HoldUntilInputEnds(display, [escape](XEvent& event) {
        if (event.type == KeyPress && event.xkey.keycode == escape) {
            std::printf("Escape pressed\n");
            std::fflush(stdout);
        }
    });
    return 0;
}

int Connections(Display* display, const std::string& pidText) {
    const long pid = std::strtol(pidText.c_str(), nullptr, 10);
    XResClientIdSpec everyClient{None, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &everyClient, &count, &values) != Success) {
        return Fail("the display has no X-Resource extension");
    }
    std::vector<XID> bases;
    for (long i = 0; i < count; ++i) {
        if (XResGetClientPid(&values[i]) == pid) bases.push_back(values[i].spec.client);
    }
    XResClientIdsDestroy(count, values);
    std::sort(bases.begin(), bases.end());
    // The order of the bases is not the order of opening: the server gives each connection the
    // lowest free slot, and other clients come and go. What a connection holds tells them apart.
    const Atom passiveGrab = XInternAtom(display, "PASSIVE GRAB", False);
    const Atom window = XInternAtom(display, "WINDOW", False);
    for (XID base : bases) {
        int kinds = 0;
        XResType* types = nullptr;
        unsigned grabs = 0, windows = 0;
        // Non-zero on success, as Xlib's older calls answer; XResQueryClientIds answers Success.
        if (XResQueryClientResources(display, base, &kinds, &types) != 0) {
            for (int i = 0; i < kinds; ++i) {
                if (types[i].resource_type == passiveGrab) grabs += types[i].count;
                if (types[i].resource_type == window) windows += types[i].count;
            }
            XFree(types);
        }
        std::printf("0x%lx %u %u\n", base, grabs, windows);
    }
    return 0;
}

int Kill(Display* display, const std::string& baseText) {
    const XID base = std::strtoul(baseText.c_str(), nullptr, 0);
    // The server finds the client by one of its resources: Xlib's first, the default GC of the
    // first screen, takes the base itself.
    XSetErrorHandler(&NoteRefusal);
    XKillClient(display, base);
    XSync(display, False);
    return g_refused ? Fail("no connection has the resource base " + baseText) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Fail("say what to do: buttons, hold-keyboard, hold-escape, watch-escape, connections, kill");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return Fail("cannot open the display");
    int status = 1;
    if (args[0] == "buttons") status = Buttons(display);
    else if (args[0] == "hold-keyboard") status = HoldKeyboard(display);
    else if (args[0] == "hold-escape" && args.size() == 2) status = HoldEscape(display, args[1]);
    else if (args[0] == "watch-escape") status = WatchEscape(display);
    else if (args[0] == "connections" && args.size() == 2) status = Connections(display, args[1]);
    else if (args[0] == "kill" && args.size() == 2) status = Kill(display, args[1]);
    else status = Fail("no such request: " + args[0]);
    XCloseDisplay(display);
    return status;
}
