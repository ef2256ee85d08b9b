#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where archive bytes go and come from. The Windows file and the tests' memory
// buffers both sit behind these.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when not every byte could be written.
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `data`, setting `got`; got == 0 means end of
    // data. False on a read error.
    virtual bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) = 0;
};

constexpr std::size_t kArchiveBufferSize = 4096;

// Buffered little-endian 32-bit word writer: the sink sees whole 4096-byte blocks and
// the remainder at Close.
class ArchiveWriter {
public:
    explicit ArchiveWriter(ByteSink& sink);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value);
    // Writes out what is buffered. False if any write so far has failed.
    bool Close();
    bool Failed() const { return m_failed; }

private:
    void FlushBuffer();

    ByteSink& m_sink;
    std::array<std::uint8_t, kArchiveBufferSize> m_buffer{};
    std::size_t m_used = 0;
    bool m_failed = false;
};

enum class ArchiveReadStatus { Ok, EndOfData, ReadError };

// Buffered little-endian 32-bit word reader, one front-to-back pass.
class ArchiveReader {
public:
    explicit ArchiveReader(ByteSource& source);
    // False when fewer than 4 bytes remain or the source failed; Status() tells which.
    bool ReadU32(std::uint32_t& value);
    bool ReadI32(std::int32_t& value);
    ArchiveReadStatus Status() const { return m_status; }

private:
    bool Refill();

    ByteSource& m_source;
    std::array<std::uint8_t, kArchiveBufferSize> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    ArchiveReadStatus m_status = ArchiveReadStatus::Ok;
};
