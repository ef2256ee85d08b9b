#include "mevtool/forms/JsonFormat.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "mevtool/ToolError.h"
#include "mevtool/io/ActionNames.h"
#include "mevtool/io/LineReader.h"
#include "mevtool/io/ScriptReservation.h"
#include "mevtool/io/TextWriter.h"

// The parser takes every character through the iterator's inline code. What is done only once a
// line or once a piece stays out of line, so the library's own reading of a character stays
// small enough to be inlined where the parser calls it, as it is with a stream buffer.
#if defined(_MSC_VER)
#define MEVTOOL_OUT_OF_LINE __declspec(noinline)
#else
#define MEVTOOL_OUT_OF_LINE __attribute__((noinline))
#endif

namespace {

// A place in the text: line and column from 1, the column counting characters.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

constexpr std::uint64_t kNone = ~std::uint64_t{0};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// UTF-8 continuation bytes belong to the character before them.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text handed to the parser, read from the source in large pieces; the parser takes it a
// character at a time through Iterator, inline. Lines are counted as the parser takes them, in
// that one pass, so no message needs a second look at the text to find its place: the
// library's own position is a count of bytes.
//
// Every string the reader accepts is one of its field or action names, so all the text before
// the token the parser is on is ASCII, but for a byte order mark: a column is a count of bytes
// there, and only the token itself may hold characters of several bytes.
class JsonInput {
public:
    // What nlohmann-json's iterator adapter reads through. It compares the position with the
    // end before each character, which is where the next piece is read.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        explicit Iterator(JsonInput& input) : m_input(&input) {}
        char operator*() const { return *m_input->m_next; }
        Iterator& operator++() {
            if (*m_input->m_next++ == '\n') m_input->NewLine();
            return *this;
        }
        // Only "not at the end yet" is asked; both ends read the same input.
        friend bool operator!=(const Iterator& position, const Iterator&) { return !position.AtEnd(); }

    private:
        bool AtEnd() const { return m_input->m_next == m_input->m_end && !m_input->Refill(); }

        JsonInput* m_input;
    };

    JsonInput(ByteSource& source, const std::string& fileName) : m_source(source), m_fileName(fileName) {}

    // After each event of the parser: its token, and all before it, is behind.
    void Mark() { m_mark = Offset(); }
    // The '{' read last starts an event, whose place a message may need once it has ended.
    void PinEventStart() { m_eventStart = PlaceOf(Offset() - 1); }
    Place EventStart() const { return m_eventStart; }

    // The character read last: a bracket or brace where the structure wants something else.
    Place Last() const { return PlaceOf(Offset() - 1); }
    // The opening quote of the string the parser is on, and the start of its bare word
    // (number, true, false or null).
    Place StringStart() {
        ScanToken();
        return m_token.quote == kNone ? Last() : PlaceOf(m_token.quote);
    }
    Place WordStart() {
        ScanToken();
        return m_token.wordStart == kNone ? Last() : PlaceOf(m_token.wordStart);
    }

    // The place of an error the library found: the character it read last, where its
    // `position` (bytes read) points, or the text's end once it has read all of it. After a
    // number it has read the next character and counts it again later; that character is the
    // place, as it is what the parser met. `token` is the library's text of the token it is
    // on, from which the characters of several bytes on the line are counted.
    Place LibraryErrorPlace(std::size_t position, std::string_view token) const {
        const std::uint64_t read = Offset();
        const std::uint64_t at = m_ended ? read : read - 1;
        std::uint64_t continuations = 0;
        if (HasByteOrderMark() && token.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            token.remove_prefix(kByteOrderMark.size());
        }
        for (const char c : token) continuations += IsContinuation(c);
        // The character read again later is not in the token yet.
        if (!m_ended && position < read && m_next > m_buffer.get() && IsContinuation(m_next[-1])) ++continuations;
        return PlaceOf(at, continuations);
    }

private:
    // Where the string and the bare word the parser is on began, from the bytes since the
    // latest event: the first quote since then, and the start of the latest run of a word's
    // characters (a byte order mark before a word without a blank is a part of it).
    struct TokenStarts {
        std::uint64_t mark = kNone;  // the event they are counted from
        std::uint64_t quote = kNone;
        std::uint64_t wordStart = kNone;
        bool inWord = false;
        std::uint64_t scanned = 0;  // the bytes before this have been run

        void Run(const char* from, const char* to, std::uint64_t offset) {
            for (const char* p = from; p < to && quote == kNone; ++p) {
                switch (*p) {
                case '"':
                    quote = offset + static_cast<std::uint64_t>(p - from);
                    inWord = false;
                    break;
                case ' ': case '\t': case '\r': case '\n': case '[': case ']': case '{': case '}': case ':': case ',':
                    inWord = false;
                    break;
                default:
                    if (!inWord) {
                        inWord = true;
                        wordStart = offset + static_cast<std::uint64_t>(p - from);
                    }
                }
            }
            scanned = offset + static_cast<std::uint64_t>(to - from);
        }
    };

    std::uint64_t Offset() const { return m_base + static_cast<std::uint64_t>(m_next - m_buffer.get()); }
    bool HasByteOrderMark() const { return m_head == kByteOrderMark; }

    MEVTOOL_OUT_OF_LINE void NewLine() {
        ++m_lines;
        m_previousLineStart = m_lineStart;
        m_lineStart = Offset();
    }

    // Runs the token starts over the bytes since the mark that the buffer holds and they have
    // not seen; the pieces read over before were run as they went.
    void ScanToken() {
        if (m_token.mark != m_mark) m_token = TokenStarts{m_mark, kNone, kNone, false, m_mark};
        const std::uint64_t from = std::max(m_token.scanned, m_base);
        const char* const buffer = m_buffer.get();
        m_token.Run(buffer + (from - m_base), m_next, from);
    }

    // The place of the byte at `offset`, on the line the parser is on or the one before it (a
    // number is over only at the character after it, which may end its line). `continuations`
    // is how many continuation bytes the line holds up to the byte, a byte order mark's aside.
    Place PlaceOf(std::uint64_t offset, std::uint64_t continuations = 0) const {
        const bool before = offset < m_lineStart;
        const std::uint64_t lineStart = before ? m_previousLineStart : m_lineStart;
        std::uint64_t bytes = offset - lineStart + 1;
        if (lineStart == 0 && HasByteOrderMark()) continuations += std::min<std::uint64_t>(offset, 2);
        // A line that starts with continuation bytes has them counted with no character yet.
        return Place{m_lines + (before ? 0 : 1), bytes > continuations ? bytes - continuations : 1};
    }

    // Reads the next piece; false at the end of the text.
    MEVTOOL_OUT_OF_LINE bool Refill() {
        if (m_ended) return false;
        // Before the piece is read over: the token starts in it, as far as they go.
        ScanToken();
        m_base += static_cast<std::uint64_t>(m_end - m_buffer.get());
        std::size_t got = 0;
        if (!m_source.Read(reinterpret_cast<std::uint8_t*>(m_buffer.get()), kChunk, got)) {
            throw ToolError("cannot read " + m_fileName);
        }
        m_next = m_buffer.get();
        m_end = m_next + got;
        for (const char* p = m_next; p < m_end && m_head.size() < kByteOrderMark.size(); ++p) m_head += *p;
        if (got == 0) m_ended = true;
        return got > 0;
    }

    static constexpr std::size_t kChunk = 1 << 16;
    ByteSource& m_source;
    const std::string& m_fileName;
    std::unique_ptr<char[]> m_buffer{new char[kChunk]};
    const char* m_next = m_buffer.get();  // the next byte for the parser, in the piece held now
    const char* m_end = m_buffer.get();
    std::uint64_t m_base = 0;  // the offset of the piece held now
    bool m_ended = false;
    std::string m_head;  // the text's first bytes, for its byte order mark
    std::uint64_t m_lines = 0;  // the line ends the parser has read
    std::uint64_t m_lineStart = 0;
    std::uint64_t m_previousLineStart = 0;
    std::uint64_t m_mark = 0;
    TokenStarts m_token;
    Place m_eventStart;
};

enum class EventField { Time, X, Y, Action, Count };
constexpr std::string_view kFieldNames[] = {"time", "x", "y", "action"};

// Builds the list from the parser's events, failing at the first thing out of place.
class ScriptsBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    ScriptsBuilder(JsonInput& input, const std::string& fileName, ScriptList& scripts)
        : m_input(input), m_fileName(fileName), m_scripts(scripts) {}

    bool null() override { return Value(m_input.WordStart()); }
    bool boolean(bool) override { return Value(m_input.WordStart()); }
    bool number_integer(number_integer_t value) override { return Number(value); }
    bool number_unsigned(number_unsigned_t value) override {
        const auto limit = static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        // Too large for any field; the range message says so.
        return Number(value > limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override {
        if (m_depth == 3) Fail(m_input.WordStart(), ExpectedForField());
        return Value(m_input.WordStart());
    }
    bool string(string_t& text) override {
        if (m_depth == 3 && m_field == EventField::Action) {
            const std::optional<std::int32_t> action = ActionFromName(text);
            if (!action) Fail(m_input.StringStart(), ExpectedForField());
            Store(*action);
            m_input.Mark();
            return true;
        }
        if (m_depth == 3) Fail(m_input.StringStart(), ExpectedForField());
        return Value(m_input.StringStart());
    }
    bool binary(binary_t&) override { return Value(m_input.Last()); }

    bool start_array(std::size_t) override {
        if (m_depth == 0 || m_depth == 1) {
            if (m_depth == 1) StartScript(m_scripts);
            ++m_depth;
            m_input.Mark();
            return true;
        }
        return Value(m_input.Last());
    }
    bool end_array() override {
        --m_depth;
        m_input.Mark();
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_depth != 2) return Value(m_input.Last());
        m_input.PinEventStart();
        m_seen = 0;
        ++m_depth;
        m_input.Mark();
        return true;
    }
    bool key(string_t& name) override {
        std::size_t index = 0;
        while (index < std::size(kFieldNames) && kFieldNames[index] != name) ++index;
        if (index == std::size(kFieldNames)) {
            Fail(m_input.StringStart(), "expected one of the fields \"time\", \"x\", \"y\", \"action\"");
        }
        if (m_seen & (1u << index)) Fail(m_input.StringStart(), "expected each field once; \"" + name + "\" is there twice");
        m_field = static_cast<EventField>(index);
        m_input.Mark();
        return true;
    }
    bool end_object() override {
        for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
            if ((m_seen & (1u << i)) == 0) {
                Fail(m_input.EventStart(), "expected the field \"" + std::string(kFieldNames[i]) + "\" in this event");
            }
        }
        m_scripts.back().push_back(m_event);
        --m_depth;
        m_input.Mark();
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) override {
        // The library's text starts with its own place, whose column counts bytes; the place
        // before it here counts characters.
        std::string text = error.what();
        const std::size_t colon = text.find(": ", text.find("column"));
        if (colon != std::string::npos) text.erase(0, colon + 2);
        Fail(m_input.LibraryErrorPlace(position, token), text);
    }

private:
    [[noreturn]] void Fail(Place place, const std::string& text) const {
        throw ToolError(PlaceMessage(m_fileName, place.line, place.column == 0 ? 1 : place.column, text));
    }
    std::string ExpectedForField() const {
        switch (m_field) {
        case EventField::Action:
            return "expected an action: \"move\", \"left-down\", \"left-up\", \"right-down\", \"right-up\" "
                   "or a whole number from -2147483648 to 2147483647";
        default:
            return "expected a whole number from -2147483648 to 2147483647 for \"" +
                   std::string(kFieldNames[static_cast<std::size_t>(m_field)]) + "\"";
        }
    }
    // A value where the structure wants something else.
    bool Value(Place place) {
        switch (m_depth) {
        case 0:
            Fail(place, "expected a list of scripts: [ ... ]");
        case 1:
            Fail(place, "expected a script: a list of events [ ... ]");
        case 2:
            Fail(place, "expected an event: {\"time\": ..., \"x\": ..., \"y\": ..., \"action\": ...}");
        default:
            Fail(place, ExpectedForField());
        }
    }
    bool Number(std::int64_t value) {
        if (m_depth != 3) return Value(m_input.WordStart());
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            Fail(m_input.WordStart(), ExpectedForField());
        }
        Store(static_cast<std::int32_t>(value));
        m_input.Mark();
        return true;
    }
    void Store(std::int32_t value) {
        switch (m_field) {
        case EventField::Time: m_event.time = value; break;
        case EventField::X: m_event.x = value; break;
        case EventField::Y: m_event.y = value; break;
        default: m_event.action = value; break;
        }
        m_seen |= 1u << static_cast<unsigned>(m_field);
    }

    JsonInput& m_input;
    const std::string& m_fileName;
    ScriptList& m_scripts;
    int m_depth = 0;  // 1 in the list, 2 in a script, 3 in an event
    unsigned m_seen = 0;
    EventField m_field = EventField::Time;
    MouseEvent m_event{};
};

void AppendEvent(TextWriter& writer, const MouseEvent& event) {
    writer.Append("    {\"time\": ");
    writer.AppendNumber(static_cast<std::int64_t>(event.time));
    writer.Append(", \"x\": ");
    writer.AppendNumber(static_cast<std::int64_t>(event.x));
    writer.Append(", \"y\": ");
    writer.AppendNumber(static_cast<std::int64_t>(event.y));
    writer.Append(", \"action\": ");
    const std::string_view name = ActionName(event.action);
    if (name.empty()) {
        writer.AppendNumber(static_cast<std::int64_t>(event.action));
    } else {
        // The five names need no escaping.
        writer.Append('"');
        writer.Append(name);
        writer.Append('"');
    }
    writer.Append('}');
}

}  // namespace

bool WriteJsonForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    // Written directly rather than through a document tree, so a million events need no
    // more memory than their list.
    TextWriter writer(sink);
    writer.Append('[');
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        writer.Append(s == 0 ? "\n  [" : ",\n  [");
        const MouseScript& events = *scripts[s].events;
        for (std::size_t e = 0; e < events.size(); ++e) {
            writer.Append(e == 0 ? "\n" : ",\n");
            AppendEvent(writer, events[e]);
        }
        writer.Append(events.empty() ? "]" : "\n  ]");
    }
    writer.Append(scripts.empty() ? "]\n" : "\n]\n");
    return writer.Finish();
}

ScriptList ReadJsonForm(ByteSource& source, const std::string& fileName) {
    ScriptList scripts;
    JsonInput input(source, fileName);
    ScriptsBuilder builder(input, fileName, scripts);
    nlohmann::json::sax_parse(JsonInput::Iterator(input), JsonInput::Iterator(input), &builder);
    return scripts;
}
