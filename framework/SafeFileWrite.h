#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/File.h"

// Why WriteFileSafely failed: the step, and the system's error where the system gave one.
struct SafeWriteFailure {
    enum class Step {
        None,
        // Refused before anything was written.
        TargetIsFolder,
        TargetIsReadOnly,
        TargetIsNotARegularFile,  // a device or a pipe, which the rename would replace
        // The new file beside the target could not be created.
        CreateNewFile,
        // `write` returned false; what went wrong is the writer's to know.
        Write,
        // Putting the new file on the disk, or closing it, failed.
        Finish,
        // The new file could not be renamed over the target.
        Rename,
    };
    Step step = Step::None;
    DWORD osError = ERROR_SUCCESS;
};

// Writes a file so that a failure never damages the one at `path`: `write` fills a new file
// beside it, opened without sharing, which is put on the disk and then renamed over `path` in
// one step. On any failure, or an exception from `write`, the new file is removed and `path`
// stays exactly as it was. A folder, a read-only file, a device and a pipe are refused.
bool WriteFileSafely(const std::wstring& path, const std::function<bool(CFile&)>& write,
                     SafeWriteFailure& failure);
