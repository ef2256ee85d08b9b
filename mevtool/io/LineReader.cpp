#include "mevtool/io/LineReader.h"

#include <algorithm>
#include <cstring>

#include "mevtool/ToolError.h"

namespace {
// A read asks for at least this much.
constexpr std::size_t kChunk = 1 << 15;
// The first buffer stays below the size that allocators map and unmap afresh each time,
// which made short imports cost many times their parsing. Input that fills it is large,
// and larger reads then save calls into the system.
constexpr std::size_t kFirstCapacity = 2 * kChunk;
constexpr std::size_t kLargestCapacity = 8 * kChunk;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

LineReader::LineReader(ByteSource& source, std::string fileName)
    : m_source(source), m_fileName(std::move(fileName)) {}

void LineReader::Refill() {
    // Only the unfinished line moves to the front, so the buffer holds at most a line and
    // a chunk; a line longer than the room left doubles it.
    const std::size_t kept = m_end - m_pos;
    std::size_t capacity = m_capacity;
    if (capacity == 0) {
        capacity = kFirstCapacity;
    } else if (m_lastReadFilled && capacity < kLargestCapacity) {
        capacity *= 2;
    }
    if (capacity - kept < kChunk) capacity = std::max(capacity, 2 * (kept + kChunk));
    if (capacity != m_capacity) {
        std::unique_ptr<char[]> larger(new char[capacity + 1]);
        if (kept > 0) std::memcpy(larger.get(), m_buffer.get() + m_pos, kept);
        m_buffer = std::move(larger);
        m_capacity = capacity;
    } else if (kept > 0 && m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, kept);
    }
    m_searched -= m_pos;
    m_pos = 0;
    m_end = kept;
    std::size_t got = 0;
    const std::size_t room = m_capacity - kept;
    if (!m_source.Read(reinterpret_cast<std::uint8_t*>(m_buffer.get() + kept), room, got)) {
        throw ToolError("cannot read " + m_fileName);
    }
    m_end += got;
    m_lastReadFilled = got == room;
    if (got == 0) m_ended = true;
}

bool LineReader::NextLines(const char*& begin, const char*& end) {
    for (;;) {
        // The last line's end among the bytes not yet looked at, from the back: only the
        // cut line after it is looked at again, once the next read has added to it.
        const std::size_t from = std::max(m_searched, m_pos);
        std::size_t linesEnd = m_end;
        while (linesEnd > from && m_buffer[linesEnd - 1] != '\n') --linesEnd;
        m_searched = m_end;
        if (linesEnd > from) {
            begin = m_buffer.get() + m_pos;
            end = m_buffer.get() + linesEnd;
            m_pos = linesEnd;
            break;
        }
        if (m_ended) {
            if (m_pos == m_end) return false;
            // The last line lacks its end.
            m_buffer[m_end] = '\n';
            begin = m_buffer.get() + m_pos;
            end = m_buffer.get() + m_end + 1;
            m_pos = m_end;
            break;
        }
        Refill();
    }
    if (m_atStart) {
        m_atStart = false;
        // A line of the run ends with '\n', which the mark does not hold, so this stops there.
        const char* mark = kByteOrderMark;
        const char* p = begin;
        while (*mark != '\0' && *p == *mark) ++p, ++mark;
        if (*mark == '\0') begin = p;
    }
    return true;
}

std::uint64_t ColumnOf(const char* lineStart, const char* at) {
    std::uint64_t column = 1;
    for (const char* p = lineStart; p < at; ++p) {
        // UTF-8 continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++column;
    }
    return column;
}

std::string PlaceMessage(const std::string& fileName, std::uint64_t line, std::uint64_t column,
                         const std::string& text) {
    return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text;
}

void LineReader::Fail(std::uint64_t line, const char* lineStart, const char* at, const std::string& expected) const {
    throw ToolError(PlaceMessage(m_fileName, line, ColumnOf(lineStart, at), expected));
}
