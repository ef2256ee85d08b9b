#include "model/Archive.h"

namespace {

// Two's complement by arithmetic, so the result does not depend on how the compiler
// narrows an out-of-range unsigned value.
std::int32_t ToSigned(std::uint32_t value) {
    if (value <= 0x7FFFFFFFu) {
        return static_cast<std::int32_t>(value);
    }
    return static_cast<std::int32_t>(value - 0x80000000u) - 0x7FFFFFFF - 1;
}

}  // namespace

ArchiveWriter::ArchiveWriter(ByteSink& sink) : m_sink(sink) {}

void ArchiveWriter::WriteU32(std::uint32_t value) {
    if (m_failed) {
        return;
    }
    // The buffer is a whole number of words, so a word never straddles two blocks.
    if (m_used == m_buffer.size()) {
        FlushBuffer();
        if (m_failed) {
            return;
        }
    }
    m_buffer[m_used++] = static_cast<std::uint8_t>(value & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 24) & 0xFFu);
}

void ArchiveWriter::WriteI32(std::int32_t value) {
    WriteU32(static_cast<std::uint32_t>(value));
}

bool ArchiveWriter::Close() {
    if (!m_failed && m_used > 0) {
        FlushBuffer();
    }
    return !m_failed;
}

void ArchiveWriter::FlushBuffer() {
    if (!m_sink.Write(m_buffer.data(), m_used)) {
        m_failed = true;
    }
    m_used = 0;
}

ArchiveReader::ArchiveReader(ByteSource& source) : m_source(source) {}

bool ArchiveReader::ReadU32(std::uint32_t& value) {
    if (m_status != ArchiveReadStatus::Ok) {
        return false;
    }
    // The common case: the whole word is already buffered.
    if (m_end - m_pos >= 4) {
        const std::uint8_t* bytes = &m_buffer[m_pos];
        value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        m_pos += 4;
        return true;
    }
    // Byte by byte, because a short read may end a block in the middle of a word.
    std::uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        if (m_pos == m_end && !Refill()) {
            return false;
        }
        word |= static_cast<std::uint32_t>(m_buffer[m_pos++]) << shift;
    }
    value = word;
    return true;
}

bool ArchiveReader::ReadI32(std::int32_t& value) {
    std::uint32_t word = 0;
    if (!ReadU32(word)) {
        return false;
    }
    value = ToSigned(word);
    return true;
}

bool ArchiveReader::Refill() {
    std::size_t got = 0;
    if (!m_source.Read(m_buffer.data(), m_buffer.size(), got) || got > m_buffer.size()) {
        m_status = ArchiveReadStatus::ReadError;
        return false;
    }
    if (got == 0) {
        m_status = ArchiveReadStatus::EndOfData;
        return false;
    }
    m_pos = 0;
    m_end = got;
    return true;
}
