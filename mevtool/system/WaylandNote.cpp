#include "mevtool/system/WaylandNote.h"

#include <cstdlib>
#include <cstring>

std::string WaylandNote() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session == nullptr || std::strcmp(session, "wayland") != 0) return std::string();
    return "this is a Wayland session: only programs that run through XWayland are reached";
}
