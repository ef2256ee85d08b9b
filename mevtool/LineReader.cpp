#include "mevtool/LineReader.h"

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
}  // namespace

LineReader::LineReader(ByteSource& source, std::string fileName)
    : m_source(source), m_fileName(std::move(fileName)) {}

bool LineReader::Refill() {
    if (m_ended) return false;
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
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (kept > 0) std::memcpy(larger.get(), m_buffer.get() + m_pos, kept);
        m_buffer = std::move(larger);
        m_capacity = capacity;
    } else if (kept > 0 && m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, kept);
    }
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
    return got > 0;
}

bool LineReader::Next(std::string_view& line) {
    const char* data = m_buffer.get();
    std::size_t searchFrom = m_pos;
    for (;;) {
        const void* newline =
            m_end > searchFrom ? std::memchr(data + searchFrom, '\n', m_end - searchFrom) : nullptr;
        if (newline != nullptr) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
            line = std::string_view(data + m_pos, end - m_pos);
            m_pos = end + 1;
            break;
        }
        const std::size_t scanned = m_end - m_pos;
        if (!Refill()) {
            if (m_pos == m_end) return false;
            // The last line may lack its end.
            data = m_buffer.get();
            line = std::string_view(data + m_pos, m_end - m_pos);
            m_pos = m_end;
            break;
        }
        data = m_buffer.get();
        searchFrom = m_pos + scanned;
    }
    ++m_lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (m_lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return true;
}

std::uint64_t ColumnOf(std::string_view line, const char* at) {
    std::uint64_t column = 1;
    for (const char* p = line.data(); p < at && p < line.data() + line.size(); ++p) {
        // UTF-8 continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++column;
    }
    return column;
}

std::string PlaceMessage(const std::string& fileName, std::uint64_t line, std::uint64_t column,
                         const std::string& text) {
    return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text;
}

void LineReader::Fail(std::string_view line, const char* at, const std::string& expected) const {
    throw ToolError(PlaceMessage(m_fileName, m_lineNumber, ColumnOf(line, at), expected));
}
