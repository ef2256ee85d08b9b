#include "model/Utf8Files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "framework/SystemErrorText.h"
#include "model/StdioBytes.h"
#include "model/TemporaryName.h"

namespace {

// Empty when `text` is not valid UTF-8; a path is never empty otherwise.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call only measures. MB_ERR_INVALID_CHARS makes malformed bytes return 0 instead of
    // being replaced, which is how a bad path ends up empty.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

// The system's text for `error`, or its number when the system has none.
std::string ReasonFor(DWORD error) {
    const std::wstring text = SystemErrorText(error);
    if (text.empty()) return "system error " + std::to_string(error);
    return Utf8(text);
}

const char kNotUtf8[] = "the path is not valid UTF-8";

// The temporary file as a stdio stream over a handle of its own; removed unless it has
// become the target.
class TemporaryFile {
public:
    // The stream closes before the delete, since its handle was opened without sharing and Windows
    // refuses to delete a file held that way.
    ~TemporaryFile() {
        if (m_file != nullptr) std::fclose(m_file);
        if (!m_path.empty()) ::DeleteFileW(m_path.c_str());
    }
    bool Create(const std::wstring& target, std::string& reason) {
        constexpr unsigned kAttempts = 16;
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
            const std::wstring path = TemporaryNameFor(target, attempt);
            // CREATE_NEW fails on a taken name, so an existing file is not overwritten; a share
            // mode of 0 keeps other programs from opening this one while it is being filled.
            HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                // A name collision is worth another try; a missing folder or denied access would
                // fail the same way again.
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                reason = "cannot create a file beside it: " + ReasonFor(error);
                return false;
            }
            // Recorded as soon as the file exists, so the destructor also removes it when a step
            // below fails.
            m_path = path;
            m_handle = handle;
            // On success the descriptor owns the handle, and after _fdopen the stream owns the
            // descriptor. A failure therefore closes just the current owner, and m_handle is a
            // borrowed copy for Finish.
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
        reason = "cannot create a file beside it: " + ReasonFor(ERROR_FILE_EXISTS);
        return false;
    }
    std::FILE* Stream() const { return m_file; }
    // Flushes to the disk and closes; empty or why it failed.
    std::string Finish() {
        std::string reason;
        // fflush moves stdio's buffer to the system, then FlushFileBuffers moves the system's to
        // the disk; the other order would miss bytes still in stdio. m_handle stays valid until
        // fclose.
        if (std::fflush(m_file) != 0) {
            reason = std::strerror(errno);
        } else if (!::FlushFileBuffers(m_handle)) {
            reason = ReasonFor(::GetLastError());
        }
        // Closes even after a failed flush, keeping the first reason. The pointer is then cleared
        // so the destructor does not close the stream again.
        if (std::fclose(m_file) != 0 && reason.empty()) reason = std::strerror(errno);
        m_file = nullptr;
        return reason;
    }
    const std::wstring& Path() const { return m_path; }
    // An empty path tells the destructor that nothing is left to delete.
    void Keep() { m_path.clear(); }

private:
    std::wstring m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::FILE* m_file = nullptr;
};

// Opened for no access at all, so it works on files other programs hold without sharing.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // FILE_FLAG_BACKUP_SEMANTICS lets the call open folders as well as files.
    HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL got = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    return got != FALSE;
}

std::wstring FullPath(const std::wstring& path) {
    // The first call returns the size with the terminator, the second the length without it: for
    // `C:\a.mev`, 9 and then 8, so the string is cut to 8. If the second call fails or needs more
    // room, the result is empty.
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    return full;
}

}  // namespace

std::FILE* OpenFileForReading(const std::string& path, std::string& reason) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        reason = kNotUtf8;
        return nullptr;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = "it is a folder";
        return nullptr;
    }
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    if (file == nullptr) {
        // The C library's errno loses the system's reason; GetLastError still holds it.
        const DWORD error = ::GetLastError();
        reason = error != ERROR_SUCCESS ? ReasonFor(error) : std::string(std::strerror(errno));
    }
    return file;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    const std::wstring a = Wide(first);
    const std::wstring b = Wide(second);
    if (a.empty() || b.empty()) return false;
    BY_HANDLE_FILE_INFORMATION infoA{};
    BY_HANDLE_FILE_INFORMATION infoB{};
    // A file index is unique just within its volume, so the serial number is compared too. Hard
    // links to one file share both.
    if (FileIdentity(a, infoA) && FileIdentity(b, infoB)) {
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    }
    // Without the files' identities, the full paths decide, ignoring letter case as NTFS does.
    return ::CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

const char kNotARegularFile[] = "not a regular file";

// Windows has no run bit: a script's use comes from its name.
bool WriteFileSafely(const std::string& path, const std::function<bool(ByteSink&)>& write,
                     std::string& reason, FileMode) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        reason = kNotUtf8;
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
        reason = ReasonFor(::GetLastError());
        return false;
    }
    temporary.Keep();
    return true;
}
