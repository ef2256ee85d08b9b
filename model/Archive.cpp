/*
 * Moves 32-bit little-endian words through fixed buffers between memory and a byte sink or source.
 * The writer collects words and passes them on when the buffer fills or Close is called; the
 * reader refills when its buffer runs dry. The first failure on either side is remembered and
 * later calls do nothing, so a caller may write many values and check once at Close.
 */
#include "model/Archive.h"

#include <algorithm>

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
    // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    m_buffer[m_used++] = static_cast<std::uint8_t>(value & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
    m_buffer[m_used++] = static_cast<std::uint8_t>((value >> 24) & 0xFFu);
}

void ArchiveWriter::WriteI32(std::int32_t value) {
    WriteU32(static_cast<std::uint32_t>(value));
}

// Must follow the last write: words still in the buffer are passed on here, and the result covers
// every earlier flush too.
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
    // Emptied after a failure too; those bytes are given up, since no later write is accepted.
    m_used = 0;
}

ArchiveReader::ArchiveReader(ByteSource& source) : m_source(source) {}

// On failure value is left unchanged. Data that stops inside a word gives EndOfData, just as data
// that stops between words does.
bool ArchiveReader::ReadU32(std::uint32_t& value) {
    if (m_status != ArchiveReadStatus::Ok) {
        return false;
    }
    // The common case: the whole word is already buffered.
    if (m_end - m_pos >= 4) {
        value = DecodeU32(&m_buffer[m_pos]);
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

// Hands out whole records in place and never refills. With 10 bytes buffered and records of 4 it
// gives 2 and leaves 2 bytes for ReadU32 to continue from. A result of 0 may only mean that no
// whole record is buffered. The pointer lasts until the next refill overwrites the buffer.
std::size_t ArchiveReader::TakeBuffered(std::size_t recordSize, std::size_t maxRecords,
                                        const std::uint8_t*& records) {
    if (m_status != ArchiveReadStatus::Ok || recordSize == 0) {
        return 0;
    }
    const std::size_t count = std::min((m_end - m_pos) / recordSize, maxRecords);
    records = m_buffer.data() + m_pos;
    m_pos += count * recordSize;
    return count;
}

// Called only when every buffered byte has been used, because it overwrites the buffer from the
// start.
bool ArchiveReader::Refill() {
    std::size_t got = 0;
    // A source claiming more bytes than were asked for counts as a read error, since m_end would
    // then lie beyond the buffer.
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
