#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/MouseEvent.h"

// A script with the number the dialog's row gives it (from 1), for the forms that write it.
struct NumberedScript {
    std::size_t number;
    const MouseScript* events;
};

// Every script of `scripts`, or only script `number` when it is not 0. ToolError naming
// `fileName` when there is no such script.
std::vector<NumberedScript> SelectScripts(const ScriptList& scripts, std::size_t number,
                                          const std::string& fileName);
