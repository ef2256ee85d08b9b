#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/Archive.h"

// Text built up in a buffer and handed to a sink in large pieces, numbers formatted with
// std::to_chars, so a million events are written at about the speed of plain stdio.
class TextWriter {
public:
    explicit TextWriter(ByteSink& sink) : m_sink(sink) {}
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Append(std::string_view text);
    void Append(char c);
    void AppendNumber(std::int64_t value);
    void AppendNumber(std::uint64_t value);
    // Hands over what is buffered. False if any write to the sink has failed.
    bool Finish();

private:
    void MakeRoom(std::size_t size);
    void Flush();

    static constexpr std::size_t kCapacity = 1 << 16;
    ByteSink& m_sink;
    std::array<char, kCapacity> m_buffer{};
    std::size_t m_used = 0;
    bool m_failed = false;
};
