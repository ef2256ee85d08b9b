#include "mevtool/x11/EscapeWatch.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <set>

#include "mevtool/ToolError.h"

namespace {

// The requests refused while Esc was being asked for, by serial number: a grab another client
// holds is BadAccess for its own request.
std::set<unsigned long>* g_refused = nullptr;
int NoteRefusal(Display*, XErrorEvent* error) {
    if (g_refused != nullptr) g_refused->insert(error->serial);
    return 0;
}

// Every combination of the eight modifier bits: Shift, Lock, Control and Mod1 to Mod5, so Caps
// Lock, Num Lock (Mod2 as a rule) and Scroll Lock held on do not let an Esc through.
constexpr unsigned kModifierCombinations = 1u << 8;

}  // namespace

EscapeWatch::EscapeWatch(Display* keys, const std::string& displayName, const std::string& activity)
    : m_keys(keys) {
    m_escape = XKeysymToKeycode(m_keys, XK_Escape);
    if (m_escape == 0) throw ToolError("display " + displayName + " has no Esc key to stop " + activity + " with");
    std::set<unsigned long> refused;
    g_refused = &refused;
    const XErrorHandler previous = XSetErrorHandler(&NoteRefusal);
    const unsigned long rawRequest = SelectRawPresses();
    const std::set<unsigned long> grabRequests = GrabEachCombination();
    XSync(m_keys, False);
    XSetErrorHandler(previous);
    g_refused = nullptr;
    if (refused.count(rawRequest) != 0) m_rawOpcode = -1;
    int grabbed = 0;
    for (unsigned long request : grabRequests) grabbed += refused.count(request) == 0 ? 1 : 0;
    if (grabbed == 0 && m_rawOpcode < 0) {
        throw ToolError("another program holds the Esc key of display " + displayName +
                        ", which has no XInput 2 to notice it through, so nothing could stop " + activity);
    }
}

EscapeWatch::~EscapeWatch() {
    // Ends this client's grabs of Esc whatever their modifiers, and no other client's.
    XUngrabKey(m_keys, m_escape, AnyModifier, DefaultRootWindow(m_keys));
    XSync(m_keys, False);
}

unsigned long EscapeWatch::SelectRawPresses() {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(m_keys, "XInputExtension", &opcode, &event, &error)) return 0;
    // Raw events reach a client under another's grab from XInput 2.1 on.
    int major = 2, minor = 1;
    if (XIQueryVersion(m_keys, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return 0;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    const unsigned long request = NextRequest(m_keys);
    XISelectEvents(m_keys, DefaultRootWindow(m_keys), &mask, 1);
    m_rawOpcode = opcode;
    return request;
}

std::set<unsigned long> EscapeWatch::GrabEachCombination() {
    std::set<unsigned long> requests;
    for (unsigned modifiers = 0; modifiers < kModifierCombinations; ++modifiers) {
        requests.insert(NextRequest(m_keys));
        XGrabKey(m_keys, m_escape, modifiers, DefaultRootWindow(m_keys), False, GrabModeAsync, GrabModeAsync);
    }
    return requests;
}

bool EscapeWatch::IsEscapePress(XEvent& event) const {
    if (event.type == KeyPress) return event.xkey.keycode == m_escape;
    if (event.type != GenericEvent || event.xcookie.extension != m_rawOpcode || m_rawOpcode < 0) return false;
    if (!XGetEventData(m_keys, &event.xcookie)) return false;
    const bool escape = event.xcookie.evtype == XI_RawKeyPress &&
                        static_cast<const XIRawEvent*>(event.xcookie.data)->detail == m_escape;
    XFreeEventData(m_keys, &event.xcookie);
    return escape;
}
