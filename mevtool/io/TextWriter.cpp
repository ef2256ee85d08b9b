#include "mevtool/io/TextWriter.h"

#include <charconv>
#include <cstring>

namespace {
// Room for any 64-bit number in decimal, sign included.
constexpr std::size_t kNumberRoom = 24;
}  // namespace

void TextWriter::Flush() {
    if (m_used > 0 && !m_failed) {
        m_failed = !m_sink.Write(reinterpret_cast<const std::uint8_t*>(m_buffer.data()), m_used);
    }
    m_used = 0;
}

void TextWriter::MakeRoom(std::size_t size) {
    if (kCapacity - m_used < size) Flush();
}

void TextWriter::Append(std::string_view text) {
    if (text.size() > kCapacity) {
        Flush();
        if (!m_failed) {
            m_failed = !m_sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        }
        return;
    }
    MakeRoom(text.size());
    std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
    m_used += text.size();
}

void TextWriter::Append(char c) {
    MakeRoom(1);
    m_buffer[m_used++] = c;
}

void TextWriter::AppendNumber(std::int64_t value) {
    MakeRoom(kNumberRoom);
    char* begin = m_buffer.data() + m_used;
    m_used += static_cast<std::size_t>(std::to_chars(begin, begin + kNumberRoom, value).ptr - begin);
}

void TextWriter::AppendNumber(std::uint64_t value) {
    MakeRoom(kNumberRoom);
    char* begin = m_buffer.data() + m_used;
    m_used += static_cast<std::size_t>(std::to_chars(begin, begin + kNumberRoom, value).ptr - begin);
}

bool TextWriter::Finish() {
    Flush();
    return !m_failed;
}
