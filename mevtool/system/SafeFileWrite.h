#pragma once

#include <functional>
#include <string>

#include "model/Archive.h"

// mevtool's output files, named by UTF-8 paths so the command line's path text is the same
// on every system. One implementation per system: SafeFileWritePosix.cpp, and
// SafeFileWriteWindows.cpp over the Windows write that Save uses too.

// How a written file may be used: an executable one is a script starting with "#!", which
// gets the run bit where the system has one (wherever it may be read).
enum class FileMode { Plain, Executable };

// The reason WriteFileSafely gives for an existing target that is a device, a pipe or a
// socket, which a rename would replace by a plain file.
extern const char kNotARegularFile[];

// Writes a file the way Save does: `write` fills a new file beside `path`, which is put on
// the disk and then renamed over `path` in one step. `write` returns false when the sink
// failed. On any failure, or an exception from `write`, the new file is removed and `path`
// stays exactly as it was; false then, with `reason` saying why. A folder, a read-only file
// and a target that is not a regular file are refused, as Save refuses them.
bool WriteFileSafely(const std::string& path, const std::function<bool(ByteSink&)>& write,
                     std::string& reason, FileMode mode = FileMode::Plain);
