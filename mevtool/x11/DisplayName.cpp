#include "mevtool/x11/DisplayName.h"

#include <cstdlib>

#include "mevtool/ToolError.h"

std::string RequiredDisplayName() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') throw ToolError("no display: DISPLAY is not set");
    return name;
}
