#include "model/StdioBytes.h"

#include <cerrno>

bool StdioByteSink::Write(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, m_file) == size) return true;
    // Some C libraries leave errno alone on a short write; EIO still says it was the device.
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    return false;
}

bool StdioByteSource::Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) {
    errno = 0;
    got = std::fread(data, 1, capacity, m_file);
    if (got == 0 && std::ferror(m_file)) {
        if (m_error == 0) m_error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}
