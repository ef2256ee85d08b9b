#include "mevtool/system/SafeFileWrite.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "framework/SafeFileWrite.h"
#include "mevtool/system/WindowsText.h"
#include "model/WindowsFileBytes.h"

namespace {

std::string ReasonFor(const SafeWriteFailure& failure, DWORD writeError) {
    using Step = SafeWriteFailure::Step;
    switch (failure.step) {
    case Step::TargetIsFolder:
        return "it is a folder";
    case Step::TargetIsReadOnly:
        return "the file is read-only";
    case Step::TargetIsNotARegularFile:
        return kNotARegularFile;
    case Step::CreateNewFile:
        return "cannot create a file beside it: " + SystemReason(failure.osError);
    case Step::Write:
        // A writer that failed with no word from the system failed as a device would.
        return writeError != ERROR_SUCCESS ? SystemReason(writeError) : std::string(std::strerror(EIO));
    default:
        return SystemReason(failure.osError);
    }
}

}  // namespace

const char kNotARegularFile[] = "not a regular file";

// Windows has no run bit: a script's use comes from its name.
bool WriteFileSafely(const std::string& path, const std::function<bool(ByteSink&)>& write,
                     std::string& reason, FileMode) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        reason = kPathNotUtf8;
        return false;
    }
    DWORD writeError = ERROR_SUCCESS;
    SafeWriteFailure failure;
    const bool written = WriteFileSafely(
        wide,
        [&](CFile& file) {
            FileByteSink sink(file);
            if (write(sink)) return true;
            writeError = sink.Error();
            return false;
        },
        failure);
    if (!written) reason = ReasonFor(failure, writeError);
    return written;
}
