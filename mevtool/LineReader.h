#pragma once

#include <cstddef>
#include <cstdint>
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

    // Throws the ToolError "FILE:LINE:COLUMN: expected ..." for the place `at` within the
    // current line (its end when `at` is line.end()). Columns count characters from 1.
    [[noreturn]] void Fail(std::string_view line, const char* at, const std::string& expected) const;

private:
    bool Refill();

    ByteSource& m_source;
    std::string m_fileName;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_ended = false;
    std::uint64_t m_lineNumber = 0;
};

// The "FILE:LINE:COLUMN: text" message of a place in a file.
std::string PlaceMessage(const std::string& fileName, std::uint64_t line, std::uint64_t column,
                         const std::string& text);

// The column (from 1, in characters) of `at` within `line`.
std::uint64_t ColumnOf(std::string_view line, const char* at);
