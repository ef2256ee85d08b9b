#include "mevtool/system/InputPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::FILE* OpenFileForReading(const std::string& path, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    // fopen opens a folder for reading without complaint; the first read would fail less clearly.
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        reason = std::strerror(EISDIR);
        return nullptr;
    }
    return file;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
