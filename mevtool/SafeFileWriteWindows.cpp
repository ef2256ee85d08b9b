#include "mevtool/SafeFileWrite.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "framework/TemporaryName.h"
#include "mevtool/WindowsText.h"
#include "model/StdioBytes.h"

namespace {

// The temporary file as a stdio stream over a handle of its own; removed unless it has
// become the target.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (m_file != nullptr) std::fclose(m_file);
        if (!m_path.empty()) ::DeleteFileW(m_path.c_str());
    }
    bool Create(const std::wstring& target, std::string& reason) {
        constexpr unsigned kAttempts = 16;
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
            const std::wstring path = TemporaryNameFor(target, attempt);
            HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                reason = "cannot create a file beside it: " + SystemReason(error);
                return false;
            }
            m_path = path;
            m_handle = handle;
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
            if (fd < 0) {
                ::CloseHandle(handle);
                reason = "cannot create a file beside it: " + std::string(std::strerror(errno));
                return false;
            }
            m_file = _fdopen(fd, "wb");
            if (m_file == nullptr) {
                _close(fd);
                reason = "cannot create a file beside it: " + std::string(std::strerror(errno));
                return false;
            }
            return true;
        }
        reason = "cannot create a file beside it: " + SystemReason(ERROR_FILE_EXISTS);
        return false;
    }
    std::FILE* Stream() const { return m_file; }
    // Flushes to the disk and closes; empty or why it failed.
    std::string Finish() {
        std::string reason;
        if (std::fflush(m_file) != 0) {
            reason = std::strerror(errno);
        } else if (!::FlushFileBuffers(m_handle)) {
            reason = SystemReason(::GetLastError());
        }
        if (std::fclose(m_file) != 0 && reason.empty()) reason = std::strerror(errno);
        m_file = nullptr;
        return reason;
    }
    const std::wstring& Path() const { return m_path; }
    void Keep() { m_path.clear(); }

private:
    std::wstring m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::FILE* m_file = nullptr;
};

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
    // Windows refuses to rename over a read-only file but Wine does not, so the check is
    // made here to give the same answer on both.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            reason = "it is a folder";
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            reason = "the file is read-only";
            return false;
        }
    }

    TemporaryFile temporary;
    if (!temporary.Create(wide, reason)) return false;
    StdioByteSink sink(temporary.Stream());
    if (!write(sink)) {
        reason = std::strerror(sink.Error() != 0 ? sink.Error() : EIO);
        return false;
    }
    reason = temporary.Finish();
    if (!reason.empty()) return false;
    // One rename within the folder swaps old for new, as Save does.
    if (!::MoveFileExW(temporary.Path().c_str(), wide.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = SystemReason(::GetLastError());
        return false;
    }
    temporary.Keep();
    return true;
}
