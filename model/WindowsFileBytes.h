#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/File.h"
#include "model/Archive.h"

// The archive's byte interfaces over an open Windows file, for Save and Load and for
// mevtool.exe's files.
class FileByteSink : public ByteSink {
public:
    explicit FileByteSink(CFile& file) : m_file(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // A write the system cuts short without failing leaves no error behind.
        ::SetLastError(ERROR_SUCCESS);
        if (m_file.Write(data, size)) return true;
        if (m_error == ERROR_SUCCESS) m_error = ::GetLastError();
        return false;
    }
    // The system's error of the first failed write; ERROR_SUCCESS while none failed, and for
    // a write cut short without one.
    DWORD Error() const { return m_error; }

private:
    CFile& m_file;
    DWORD m_error = ERROR_SUCCESS;
};

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(CFile& file) : m_file(file) {}
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        return m_file.Read(data, capacity, got);
    }

private:
    CFile& m_file;
};
