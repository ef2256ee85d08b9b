#pragma once

#include <X11/Xlib.h>

#include <set>
#include <string>

// Esc as an activity on the desktop notices it, on a connection kept for it, with or without
// Shift, Ctrl, Alt or any other modifier and whatever client holds the keyboard:
// - XInput 2 raw key presses on the root window, which the server delivers also while another
//   client holds an active keyboard grab (an open menu, a locker, a remote viewer);
// - a passive grab of Esc for each modifier combination that can be had, so that no other
//   program sees that Esc. A combination another program holds (a desktop's Ctrl+Esc) stays
//   its own; the raw presses still see it.
class EscapeWatch {
public:
    // ToolError saying why when Esc could be noticed in no way: "nothing could stop `activity`".
    EscapeWatch(Display* keys, const std::string& displayName, const std::string& activity);
    // Gives Esc back to the other programs.
    ~EscapeWatch();
    EscapeWatch(const EscapeWatch&) = delete;
    EscapeWatch& operator=(const EscapeWatch&) = delete;

    // True for a press of Esc; every event read from the connection passes through here.
    bool IsEscapePress(XEvent& event) const;

private:
    // The serial numbers of the requests, to tell which of them were refused.
    unsigned long SelectRawPresses();
    std::set<unsigned long> GrabEachCombination();

    Display* m_keys;
    KeyCode m_escape = 0;
    // The XInput extension's major opcode, once its raw presses are selected.
    int m_rawOpcode = -1;
};
