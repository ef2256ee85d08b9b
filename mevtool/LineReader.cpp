#include "mevtool/LineReader.h"

#include <cstring>

#include "mevtool/ToolError.h"

namespace {
constexpr std::size_t kChunk = 1 << 16;
}  // namespace

LineReader::LineReader(ByteSource& source, std::string fileName)
    : m_source(source), m_fileName(std::move(fileName)) {}

bool LineReader::Refill() {
    if (m_ended) return false;
    // What was handed out already goes, so the buffer holds at most a line and a chunk.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    const std::size_t kept = m_buffer.size();
    m_buffer.resize(kept + kChunk);
    std::size_t got = 0;
    if (!m_source.Read(reinterpret_cast<std::uint8_t*>(&m_buffer[kept]), kChunk, got)) {
        throw ToolError("cannot read " + m_fileName);
    }
    m_buffer.resize(kept + got);
    if (got == 0) m_ended = true;
    return got > 0;
}

bool LineReader::Next(std::string_view& line) {
    std::size_t searchFrom = m_pos;
    for (;;) {
        const char* start = m_buffer.data() + searchFrom;
        const void* newline = std::memchr(start, '\n', m_buffer.size() - searchFrom);
        if (newline != nullptr) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - m_buffer.data());
            line = std::string_view(m_buffer.data() + m_pos, end - m_pos);
            m_pos = end + 1;
            break;
        }
        const std::size_t scanned = m_buffer.size() - m_pos;
        if (!Refill()) {
            if (m_pos == m_buffer.size()) return false;
            // The last line may lack its end.
            line = std::string_view(m_buffer.data() + m_pos, m_buffer.size() - m_pos);
            m_pos = m_buffer.size();
            break;
        }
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
