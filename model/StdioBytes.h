#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/Archive.h"

// The archive's byte interfaces over a C stdio stream, for the command-line tool and the
// benchmark. The stream stays the caller's to close.
class StdioByteSink : public ByteSink {
public:
    explicit StdioByteSink(std::FILE* file) : m_file(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;
    // The errno of the first failed write, 0 while none failed.
    int Error() const { return m_error; }

private:
    std::FILE* m_file;
    int m_error = 0;
};

class StdioByteSource : public ByteSource {
public:
    explicit StdioByteSource(std::FILE* file) : m_file(file) {}
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override;
    // The errno of the first failed read, 0 while none failed.
    int Error() const { return m_error; }

private:
    std::FILE* m_file;
    int m_error = 0;
};
