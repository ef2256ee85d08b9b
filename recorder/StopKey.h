#pragma once

#include <cstdint>

// The keyboard hooks of a recording and of a play, Pelagon's and mevtool.exe's alike, decide
// here: a key press of Esc (with or without Alt, Ctrl or Shift) stops the activity and is
// swallowed; everything else, key releases included, is passed on.
bool IsStopKeyPress(int nCode, std::uintptr_t message, std::uint32_t vkCode);
