#pragma once

#include <string>

// Under Wayland, X11 reaches only the programs that run through XWayland: what `record` and
// `play` say about it on standard error, or nothing elsewhere.
std::string WaylandNote();
