#include "mevtool/system/InputPaths.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "framework/UniqueOwner.h"
#include "mevtool/system/WindowsText.h"

namespace {

// Opened for no access at all, so it works on files other programs hold without sharing.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    const UniqueFileHandle handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    return ::GetFileInformationByHandle(handle.get(), &info) != FALSE;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    return full;
}

}  // namespace

std::FILE* OpenFileForReading(const std::string& path, std::string& reason) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        reason = kPathNotUtf8;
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
        reason = error != ERROR_SUCCESS ? SystemReason(error) : std::string(std::strerror(errno));
    }
    return file;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    const std::wstring a = WideFromUtf8(first);
    const std::wstring b = WideFromUtf8(second);
    if (a.empty() || b.empty()) return false;
    BY_HANDLE_FILE_INFORMATION infoA{};
    BY_HANDLE_FILE_INFORMATION infoB{};
    if (FileIdentity(a, infoA) && FileIdentity(b, infoB)) {
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    }
    // Without the files' identities, the full paths decide, ignoring letter case as NTFS does.
    return ::CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}
