#include "mevtool/system/SafeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/StdioBytes.h"

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// A name beside `path` that no other write uses: the process id tells programs apart, the
// counter writes within one program.
std::string TemporaryNameFor(const std::string& path, unsigned attempt) {
    static unsigned s_counter = 0;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".~tmp%lx-%x", static_cast<unsigned long>(getpid()),
                  s_counter++ + attempt);
    return path + suffix;
}

// The folder holding `path`, so the rename itself can be put on the disk.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Removes the temporary file unless it has become the target.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (m_file != nullptr) std::fclose(m_file);
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    bool Create(const std::string& target, mode_t mode, bool keepMode, int& error) {
        constexpr unsigned kAttempts = 16;
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
            const std::string path = TemporaryNameFor(target, attempt);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0) {
                error = errno;
                if (error == EEXIST) continue;
                return false;
            }
            m_path = path;
            // open() applies the umask; a replaced file's own permissions carry over whole.
            if (keepMode && fchmod(fd, mode) != 0) {
                error = errno;
                close(fd);
                return false;
            }
            m_file = fdopen(fd, "wb");
            if (m_file == nullptr) {
                error = errno;
                close(fd);
                return false;
            }
            return true;
        }
        return false;
    }
    std::FILE* Stream() const { return m_file; }
    // Flushes and closes; 0 or the errno of the failure.
    int Finish() {
        int error = 0;
        if (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0) error = errno;
        if (std::fclose(m_file) != 0 && error == 0) error = errno;
        m_file = nullptr;
        return error;
    }
    const std::string& Path() const { return m_path; }
    void Keep() { m_path.clear(); }

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
};

}  // namespace

const char kNotARegularFile[] = "not a regular file";

bool WriteFileSafely(const std::string& path, const std::function<bool(ByteSink&)>& write,
                     std::string& reason, FileMode fileMode) {
    // A new file gets the usual permissions (the umask applies); a replaced one keeps its own.
    // A script may be run by whoever may read it.
    const bool executable = fileMode == FileMode::Executable;
    mode_t mode = executable ? 0777 : 0666;
    bool keepMode = false;
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            reason = ErrorText(EISDIR);
            return false;
        }
        // A device, pipe or socket would be renamed over and so replaced by a plain file.
        if (!S_ISREG(existing.st_mode)) {
            reason = kNotARegularFile;
            return false;
        }
        // Renaming over a file needs only the folder's permission; the file's own
        // read-only marks are honoured here, as on Windows.
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            reason = "the file is read-only";
            return false;
        }
        mode = existing.st_mode & 07777;
        if (executable) mode |= (mode & 0444) >> 2;
        keepMode = true;
    }

    TemporaryFile temporary;
    int error = 0;
    if (!temporary.Create(path, mode, keepMode, error)) {
        reason = "cannot create a file beside it: " + ErrorText(error);
        return false;
    }
    StdioByteSink sink(temporary.Stream());
    if (!write(sink)) {
        reason = ErrorText(sink.Error() != 0 ? sink.Error() : EIO);
        return false;
    }
    error = temporary.Finish();
    if (error != 0) {
        reason = ErrorText(error);
        return false;
    }
    if (std::rename(temporary.Path().c_str(), path.c_str()) != 0) {
        reason = ErrorText(errno);
        return false;
    }
    temporary.Keep();
    // The rename is durable only once the folder's entry is on the disk too.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
