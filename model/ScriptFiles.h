#pragma once

#include <functional>
#include <string>

#include "model/Archive.h"
#include "model/MouseEvent.h"

// Saves the whole list as a .mev file at `path`, replacing any file there only once the
// new one is completely on the disk. When the path is refused (a folder, a read-only file, a
// device or a pipe) or cannot be created or replaced, the reason has already been shown.
// False on any failure; the earlier file is then intact.
bool SaveScripts(const ScriptList& scripts, const std::wstring& path);

// Stands between the archive and the file while saving; it gets the file's sink and
// returns the sink the archive writes to. Tests put a failing sink in between.
using SaveSinkFilter = std::function<ByteSink&(ByteSink& fileSink)>;
bool SaveScripts(const ScriptList& scripts, const std::wstring& path, const SaveSinkFilter& filter);

// Replaces the list with the scripts of the .mev file at `path`. When the file cannot be
// opened the reason has already been shown and the list is unchanged. When the data ends
// early or cannot be read the list keeps the scripts completed before that. True when
// every script was read.
bool LoadScripts(ScriptList& scripts, const std::wstring& path);
