#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/Archive.h"

// The lines of a text file, read in large pieces, for the text and CSV forms. A line ends
// at "\n" or "\r\n"; a UTF-8 byte order mark at the start is skipped, as spreadsheets write
// one. The readers of the forms take the lines straight from the buffer, in runs of whole
// lines, so no line is copied or looked for twice.
class LineReader {
public:
    LineReader(ByteSource& source, std::string fileName);

    // The next run of whole lines, [begin, end): each ends with '\n' before `end`, the file's
    // last line too (when the file lacks one, it is added in memory). The run before must have
    // been read to its end. False when the file has no more lines; ToolError on a read error.
    bool NextLines(const char*& begin, const char*& end);

    // Throws the ToolError "FILE:LINE:COLUMN: expected ..." for the place `at` of the line
    // `line` that starts at `lineStart`. Columns count characters from 1.
    [[noreturn]] void Fail(std::uint64_t line, const char* lineStart, const char* at,
                           const std::string& expected) const;

private:
    void Refill();

    ByteSource& m_source;
    std::string m_fileName;
    // Bytes [m_pos, m_end) are read and not yet handed out, the start of a line that a read
    // has cut; bytes from m_searched on have not been looked at for a line's end. The buffer
    // is never cleared or filled in advance: the read itself is the only pass over new bytes.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;  // one byte more is allocated, for the last line's end
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_searched = 0;
    bool m_ended = false;
    bool m_lastReadFilled = false;
    bool m_atStart = true;
};

// The "FILE:LINE:COLUMN: text" message of a place in a file.
std::string PlaceMessage(const std::string& fileName, std::uint64_t line, std::uint64_t column,
                         const std::string& text);

// The column (from 1, in characters) of `at` in the line that starts at `lineStart`.
std::uint64_t ColumnOf(const char* lineStart, const char* at);

// Reading a run of NextLines: every line ends with '\n' within it, so these never look
// past a line's end. A character's kind comes from a table: one test where comparing it with
// each kind's characters would take several on nearly every field.
enum CharacterKind : unsigned char { kBlank = 1, kNewline = 2, kReturn = 4 };
inline constexpr struct CharacterKinds {
    unsigned char kinds[256] = {};
    constexpr CharacterKinds() {
        kinds[static_cast<unsigned char>(' ')] = kBlank;
        kinds[static_cast<unsigned char>('\t')] = kBlank;
        kinds[static_cast<unsigned char>('\n')] = kNewline;
        kinds[static_cast<unsigned char>('\r')] = kReturn;
    }
    unsigned char operator[](char c) const { return kinds[static_cast<unsigned char>(c)]; }
} kCharacterKinds;

inline bool IsBlank(char c) { return (kCharacterKinds[c] & kBlank) != 0; }
inline const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}
// The end of a line, "\n" or the "\r" of "\r\n", which is not part of the line.
inline bool AtLineEnd(const char* p) {
    const unsigned char kind = kCharacterKinds[*p];
    return (kind & kNewline) != 0 || ((kind & kReturn) != 0 && p[1] == '\n');
}
// The start of the next line, from the end of this one.
inline const char* PastLineEnd(const char* p) { return p + (*p == '\r' ? 2 : 1); }
