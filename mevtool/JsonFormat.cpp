#include "mevtool/JsonFormat.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <iterator>
#include <streambuf>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "mevtool/ActionNames.h"
#include "mevtool/LineReader.h"
#include "mevtool/ScriptReserve.h"
#include "mevtool/TextWriter.h"
#include "mevtool/ToolError.h"

namespace {

// A place in the text: line and column from 1, the column counting characters.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 0;
};

// Lines and columns of the bytes run through it, a newline ending a line and UTF-8
// continuation bytes belonging to the character before them.
class PlaceCounter {
public:
    // Runs [from, to): only the last line's characters are counted one by one.
    void Run(const char* from, const char* to) {
        if (from == to) return;
        const char* lastLine = to - 1;
        while (lastLine > from && lastLine[-1] != '\n') --lastLine;
        const auto newlines = static_cast<std::uint64_t>(std::count(from, lastLine, '\n'));
        const char* p = lastLine;
        if (m_lastWasNewline || newlines > 0) {
            m_last.line += newlines + (m_lastWasNewline ? 1 : 0);
            m_last.column = 1;
            ++p;
        }
        for (; p < to; ++p) m_last.column += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        m_lastWasNewline = to[-1] == '\n';
    }
    // The place of the last byte run.
    Place Last() const { return m_last; }
    // Where the next byte would be, for an error at the end of the text.
    Place Next() const {
        return m_lastWasNewline ? Place{m_last.line + 1, 1} : Place{m_last.line, m_last.column + 1};
    }

private:
    Place m_last;
    bool m_lastWasNewline = false;
};

// Where the latest string and the latest bare word (a number, true, false, null) began,
// as offsets in the text, from the bytes run through it.
struct TokenStarts {
    bool inString = false;
    bool escaped = false;
    bool inWord = false;
    std::uint64_t stringStart = 0;
    std::uint64_t wordStart = 0;

    void Run(const char* from, const char* to, std::uint64_t offset) {
        for (const char* p = from; p < to; ++p) {
            const char c = *p;
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    inString = false;
                }
                continue;
            }
            switch (c) {
            case '"':
                inString = true;
                inWord = false;
                stringStart = offset + static_cast<std::uint64_t>(p - from);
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
    }
};

// The text handed to the parser as a stream buffer, read from the source in large pieces,
// so the parser takes each character inline and calls back only once a piece. The
// parser's events tell only what was read, not where, so the places of the messages are
// worked out from the bytes, but only as far as a message needs them: the bytes since the
// latest event that ended cleanly (a string, key or bracket), and once a piece, before it
// is read over, its lines and whatever still open began in it.
class JsonInput : public std::streambuf {
public:
    JsonInput(ByteSource& source, const std::string& fileName) : m_source(source), m_fileName(fileName) {
        setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
    }

    bool Ended() const { return m_ended; }

    // After an event that ended cleanly: no string or word is open.
    void MarkClean() { m_clean = gptr(); }
    // The '{' read last starts an event; its place is kept until the next.
    void PinEventStart() {
        m_eventStart = Offset(gptr()) - 1;
        m_eventStartPlace.reset();
    }

    // The character read last, where a bracket, brace or the parser's error points.
    Place Last() const {
        if (gptr() == eback()) return m_counted.Last();
        PlaceCounter counter = m_counted;
        counter.Run(eback(), gptr());
        return counter.Last();
    }
    // Where the next character would be, for an error at the end of the text.
    Place Next() const {
        PlaceCounter counter = m_counted;
        counter.Run(eback(), gptr());
        return counter.Next();
    }
    Place StringStart() const {
        const TokenStarts starts = StartsNow();
        return starts.stringStart < m_base ? *m_stringStartPlace : PlaceOf(starts.stringStart);
    }
    Place WordStart() const {
        const TokenStarts starts = StartsNow();
        return starts.wordStart < m_base ? *m_wordStartPlace : PlaceOf(starts.wordStart);
    }
    Place EventStart() const { return m_eventStart < m_base ? *m_eventStartPlace : PlaceOf(m_eventStart); }

protected:
    int_type underflow() override { return Refill() ? traits_type::to_int_type(*gptr()) : traits_type::eof(); }

private:
    std::uint64_t Offset(const char* p) const { return m_base + static_cast<std::uint64_t>(p - eback()); }

    // The string and word state at the current position.
    TokenStarts StartsNow() const {
        TokenStarts starts = m_startsAtBuffer;
        const char* from = eback();
        if (m_clean != nullptr) {
            starts = TokenStarts{};
            from = m_clean;
        }
        starts.Run(from, gptr(), Offset(from));
        return starts;
    }
    // A place in the piece held now.
    Place PlaceOf(std::uint64_t offset) const {
        PlaceCounter counter = m_counted;
        counter.Run(eback(), eback() + (offset - m_base) + 1);
        return counter.Last();
    }

    bool Refill() {
        if (m_ended) return false;
        char* const start = m_buffer.get();
        if (egptr() != start) {
            // Before the piece is read over: the places of the starts that lie in it and
            // may still be asked for, then its lines.
            m_startsAtBuffer = StartsNow();
            const auto keep = [&](std::uint64_t offset, bool open, std::optional<Place>& place) {
                if (open && offset >= m_base) place = PlaceOf(offset);
            };
            keep(m_startsAtBuffer.stringStart, m_startsAtBuffer.inString, m_stringStartPlace);
            keep(m_startsAtBuffer.wordStart, m_startsAtBuffer.inWord, m_wordStartPlace);
            keep(m_eventStart, m_eventStart != kNoEvent, m_eventStartPlace);
            m_counted.Run(start, egptr());
            m_base += static_cast<std::uint64_t>(egptr() - start);
        }
        m_clean = nullptr;
        std::size_t got = 0;
        if (!m_source.Read(reinterpret_cast<std::uint8_t*>(m_buffer.get()), kChunk, got)) {
            throw ToolError("cannot read " + m_fileName);
        }
        setg(start, start, start + got);
        if (got == 0) m_ended = true;
        return got > 0;
    }

    static constexpr std::size_t kChunk = 1 << 16;
    static constexpr std::uint64_t kNoEvent = ~std::uint64_t{0};
    ByteSource& m_source;
    const std::string& m_fileName;
    std::unique_ptr<char[]> m_buffer{new char[kChunk]};
    bool m_ended = false;
    std::uint64_t m_base = 0;           // the offset of the piece held now
    PlaceCounter m_counted;             // the lines of the pieces before it
    TokenStarts m_startsAtBuffer;       // the string and word state where it begins
    const char* m_clean = nullptr;      // where the latest clean event left it, in this piece
    std::optional<Place> m_stringStartPlace;
    std::optional<Place> m_wordStartPlace;
    std::uint64_t m_eventStart = kNoEvent;
    std::optional<Place> m_eventStartPlace;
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
            m_input.MarkClean();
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
            m_input.MarkClean();
            return true;
        }
        return Value(m_input.Last());
    }
    bool end_array() override {
        --m_depth;
        m_input.MarkClean();
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_depth != 2) return Value(m_input.Last());
        m_input.PinEventStart();
        m_seen = 0;
        ++m_depth;
        m_input.MarkClean();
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
        m_input.MarkClean();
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
        m_input.MarkClean();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // nlohmann's text names its own place first; ours counts characters, not bytes.
        std::string text = error.what();
        const std::size_t colon = text.find(": ", text.find("column"));
        if (colon != std::string::npos) text.erase(0, colon + 2);
        Fail(m_input.Ended() ? m_input.Next() : m_input.Last(), text);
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
    std::istream stream(&input);
    nlohmann::json::sax_parse(stream, &builder);
    return scripts;
}
