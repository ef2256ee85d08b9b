#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/File.h"
#include "model/Archive.h"

// The archive's byte interfaces over an open Windows file, for Save and Load.
class FileByteSink : public ByteSink {
public:
    explicit FileByteSink(CFile& file) : m_file(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override { return m_file.Write(data, size); }

private:
    CFile& m_file;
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
