#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "model/Archive.h"

// Files named by UTF-8 paths, so the command-line tool takes the same path text on every
// system. Each system has its own implementation (Utf8FilesPosix.cpp, Utf8FilesWindows.cpp).

// Opens an existing file for binary reading; nullptr on failure, with `reason` saying why
// in the system's words.
std::FILE* OpenFileForReading(const std::string& path, std::string& reason);

// True when both paths name one existing file, however they are spelled (links, "..",
// letter case where the file system ignores it).
bool IsSameFile(const std::string& first, const std::string& second);

// How a written file may be used: an executable one is a script starting with "#!", which
// gets the run bit where the system has one (wherever it may be read).
enum class FileMode { Plain, Executable };

// The reason WriteFileSafely gives for an existing target that is a device, a pipe or a
// socket, which a rename would replace by a plain file.
extern const char kNotARegularFile[];

// Writes a file the way Save does: `write` fills a new file beside `path`, which is put on
// the disk and then renamed over `path` in one step. `write` returns false when the sink
// failed. On any failure, or an exception from `write`, the new file is removed and `path`
// stays exactly as it was; false then, with `reason` saying why. A read-only target is
// refused, as Save refuses it.
bool WriteFileSafely(const std::string& path, const std::function<bool(ByteSink&)>& write,
                     std::string& reason, FileMode mode = FileMode::Plain);
