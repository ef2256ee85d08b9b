/*
 * Supplies the process id that the fallback random seed mixes in.
 */
#include <windows.h>

#include "player/RandomIndex.h"

std::uint32_t CurrentProcessIdForSeed() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }
