#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/Archive.h"

// The lines of a text file, read in large pieces, for the text and CSV forms. A line
// ends at "\n" or "\r\n"; a UTF-8 byte order mark at the start is skipped, as spreadsheets
// write one.
class LineReader {
public:
    LineReader(ByteSource& source, std::string fileName);

    // The next line without its end; false when there is none. ToolError on a read error.
    // The view lasts until the next call.
    bool Next(std::string_view& line);
    std::uint64_t LineNumber() const { return m_lineNumber; }

    // For a reader that takes well-formed lines straight from the buffer: the bytes read
    // and not yet handed out (perhaps ending inside a line; nothing more is read), and the
    // taking of the first `length` of them, `lines` whole lines with their ends.
    std::string_view Unread() const { return std::string_view(m_buffer.get() + m_pos, m_end - m_pos); }
    void TakeLines(std::size_t length, std::size_t lines) {
        m_pos += length;
        m_lineNumber += lines;
    }

    // Throws the ToolError "FILE:LINE:COLUMN: expected ..." for the place `at` within the
    // current line (its end when `at` is line.end()). Columns count characters from 1.
    [[noreturn]] void Fail(std::string_view line, const char* at, const std::string& expected) const;

private:
    bool Refill();

    ByteSource& m_source;
    std::string m_fileName;
    // Bytes [m_pos, m_end) are read and not yet handed out. The buffer is never cleared
    // or filled in advance: the read itself is the only pass over new bytes.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_ended = false;
    bool m_lastReadFilled = false;
    std::uint64_t m_lineNumber = 0;
};

// The "FILE:LINE:COLUMN: text" message of a place in a file.
std::string PlaceMessage(const std::string& fileName, std::uint64_t line, std::uint64_t column,
                         const std::string& text);

// The column (from 1, in characters) of `at` within `line`.
std::uint64_t ColumnOf(std::string_view line, const char* at);
