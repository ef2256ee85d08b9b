#pragma once

#include <ostream>

#include "model/Archive.h"

// The archive's sink over a standard stream, for results printed to standard output.
class StreamSink : public ByteSink {
public:
    explicit StreamSink(std::ostream& stream) : m_stream(stream) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        m_stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(m_stream);
    }

private:
    std::ostream& m_stream;
};
