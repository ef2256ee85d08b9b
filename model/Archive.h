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

// The word at `bytes`, least significant byte first.
inline std::uint32_t DecodeU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Two's complement by arithmetic, so the result does not depend on how the compiler
// narrows an out-of-range unsigned value.
inline std::int32_t ToSigned(std::uint32_t value) {
    if (value <= 0x7FFFFFFFu) {
        return static_cast<std::int32_t>(value);
    }
    return static_cast<std::int32_t>(value - 0x80000000u) - 0x7FFFFFFF - 1;
}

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
    // Hands out as many whole records of `recordSize` bytes as the buffer already
    // holds, at most `maxRecords`, and moves past them; returns how many, 0 when not
    // one is whole here. Never reads from the source: the caller falls back to
    // ReadU32, which refills and reads across a block edge. Little-endian bytes.
    std::size_t TakeBuffered(std::size_t recordSize, std::size_t maxRecords,
                             const std::uint8_t*& records);

private:
    bool Refill();

    ByteSource& m_source;
    std::array<std::uint8_t, kArchiveBufferSize> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    ArchiveReadStatus m_status = ArchiveReadStatus::Ok;
};
