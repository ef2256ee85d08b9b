#pragma once

#include <cstdio>
#include <string>

// mevtool's input files, named by UTF-8 paths so the command line's path text is the same on
// every system. One implementation per system: InputPathsPosix.cpp, InputPathsWindows.cpp.

// Opens an existing file for binary reading; nullptr on failure, with `reason` saying why
// in the system's words.
std::FILE* OpenFileForReading(const std::string& path, std::string& reason);

// True when both paths name one existing file, however they are spelled (links, "..",
// letter case where the file system ignores it), so an output never replaces an input
// unasked.
bool IsSameFile(const std::string& first, const std::string& second);
