#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "model/Archive.h"

using Bytes = std::vector<std::uint8_t>;

// Little-endian encoding written out byte by byte, kept apart from the archive code
// so the tests do not check the writer against itself.
inline Bytes LittleEndianWords(std::initializer_list<std::uint32_t> words) {
    Bytes bytes;
    for (std::uint32_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word % 256));
        bytes.push_back(static_cast<std::uint8_t>(word / 256 % 256));
        bytes.push_back(static_cast<std::uint8_t>(word / 65536 % 256));
        bytes.push_back(static_cast<std::uint8_t>(word / 16777216));
    }
    return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Accepts `limit` bytes in total; the write that crosses the limit keeps the part
// that fits and fails, as a full disk would.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::size_t limit = std::numeric_limits<std::size_t>::max())
        : m_limit(limit) {}

    bool Write(const std::uint8_t* data, std::size_t size) override {
        writeSizes.push_back(size);
        const std::size_t room = m_limit - bytes.size();
        const std::size_t taken = std::min(room, size);
        bytes.insert(bytes.end(), data, data + taken);
        return taken == size;
    }

    Bytes bytes;
    std::vector<std::size_t> writeSizes;

private:
    std::size_t m_limit;
};

// Hands out at most `chunk` bytes per call and reports an error once `failAt` bytes
// have been delivered.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(Bytes data, std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                          std::size_t failAt = std::numeric_limits<std::size_t>::max())
        : m_data(std::move(data)), m_chunk(chunk), m_failAt(failAt) {}

    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        requestedCapacities.push_back(capacity);
        got = 0;
        if (m_pos >= m_failAt) {
            return false;
        }
        const std::size_t available =
            std::min(m_data.size() - m_pos, m_failAt - m_pos);
        got = std::min({capacity, m_chunk, available});
        std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), got, data);
        m_pos += got;
        return true;
    }

    std::vector<std::size_t> requestedCapacities;

private:
    Bytes m_data;
    std::size_t m_chunk;
    std::size_t m_failAt;
    std::size_t m_pos = 0;
};
