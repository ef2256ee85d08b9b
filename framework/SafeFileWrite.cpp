#include "framework/SafeFileWrite.h"

#include <cwchar>

#include "framework/UniqueOwner.h"

namespace {

using Step = SafeWriteFailure::Step;

// A name beside `path` that no other write uses: the process id tells programs apart, a
// counter the writes within one program, and `attempt` the tries of one write when a name is
// taken after all.
std::wstring TemporaryNameFor(const std::wstring& path, unsigned attempt) {
    static unsigned s_counter = 0;
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".~tmp%lx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  s_counter++ + attempt);
    return path + suffix;
}

// A device (NUL or COM1, also by those names in a folder) or a pipe: writes would go to
// it, and the rename would put a plain file in its place. Opened for no access at all, which a
// file held open without sharing allows too; a pipe's server sees a client come and go. When it
// cannot be opened this says no, and the rename decides.
bool IsDeviceOrPipe(const std::wstring& path) {
    const UniqueFileHandle handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    const DWORD type = ::GetFileType(handle.get());
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

Step RefusalFor(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Step::TargetIsFolder;
    // Asked whatever the attributes said: a pipe has none to read, and a device by a name in a
    // folder reads as a plain file.
    if (IsDeviceOrPipe(path)) return Step::TargetIsNotARegularFile;
    // Windows refuses to rename over a read-only file but Wine does not, so the check is made
    // here to give the same answer on both.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return Step::TargetIsReadOnly;
    return Step::None;
}

// The new file beside the target; removed unless it has become the target.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (m_file.IsOpen()) m_file.Close();
        if (!m_path.empty()) ::DeleteFileW(m_path.c_str());
    }

    // False with the system's error when no name beside `target` could be created.
    bool Create(const std::wstring& target, DWORD& osError) {
        constexpr unsigned kAttempts = 16;
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
            const std::wstring path = TemporaryNameFor(target, attempt);
            CFileException error;
            if (m_file.Open(path.c_str(), CFile::modeCreateNew | CFile::modeWrite, &error)) {
                m_path = path;
                return true;
            }
            osError = error.m_lOsError;
            if (osError != ERROR_FILE_EXISTS && osError != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    }
    CFile& File() { return m_file; }
    const std::wstring& Path() const { return m_path; }
    void Keep() { m_path.clear(); }

private:
    CFile m_file;
    std::wstring m_path;
};

}  // namespace

bool WriteFileSafely(const std::wstring& path, const std::function<bool(CFile&)>& write,
                     SafeWriteFailure& failure) {
    failure = SafeWriteFailure();
    failure.step = RefusalFor(path);
    if (failure.step != Step::None) return false;

    NewFile newFile;
    if (!newFile.Create(path, failure.osError)) {
        failure.step = Step::CreateNewFile;
        return false;
    }
    if (!write(newFile.File())) {
        failure.step = Step::Write;
        return false;
    }
    if (!newFile.File().Flush() || !newFile.File().Close()) {
        failure.step = Step::Finish;
        failure.osError = ::GetLastError();
        return false;
    }
    // A rename within the folder swaps old for new in one step, and it also serves a first
    // write. ReplaceFileW needs an existing target, and without a backup name it can fail after
    // the old file is gone. The rename fails while another program holds the target open, on
    // Windows and under Wine.
    if (!::MoveFileExW(newFile.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure.step = Step::Rename;
        failure.osError = ::GetLastError();
        return false;
    }
    newFile.Keep();
    return true;
}
