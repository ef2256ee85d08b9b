#include "mevtool/JsonFormat.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "mevtool/ActionNames.h"
#include "mevtool/LineReader.h"
#include "mevtool/TextWriter.h"
#include "mevtool/ToolError.h"

namespace {

// A place in the text: line and column from 1, the column counting characters.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 0;
};

// The text handed to the parser a character at a time, read from the source in large
// pieces. It follows the places where strings and bare words (numbers, true, false, null)
// begin, since the parser's events tell only what was read, not where.
class TrackedInput {
public:
    TrackedInput(ByteSource& source, const std::string& fileName) : m_source(source), m_fileName(fileName) {}

    bool AtEnd() {
        if (m_pos == m_end) Refill();
        return m_pos == m_end;
    }
    char Peek() {
        AtEnd();
        return m_buffer[m_pos];
    }
    void Advance() {
        const char c = m_buffer[m_pos++];
        Follow(c);
    }

    // The character read last, where a bracket or brace event points.
    Place Last() const { return m_last; }
    Place StringStart() const { return m_stringStart; }
    Place WordStart() const { return m_wordStart; }
    // Where the next character would be, for an error at the end of the text.
    Place Next() const {
        Place next = m_last;
        if (m_lastWasNewline) {
            ++next.line;
            next.column = 1;
        } else {
            ++next.column;
        }
        return next;
    }
    bool Ended() const { return m_ended; }

private:
    void Refill() {
        if (m_ended) return;
        std::size_t got = 0;
        if (!m_source.Read(reinterpret_cast<std::uint8_t*>(m_buffer), sizeof m_buffer, got)) {
            throw ToolError("cannot read " + m_fileName);
        }
        m_pos = 0;
        m_end = got;
        if (got == 0) m_ended = true;
    }
    void Follow(char c) {
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (m_lastWasNewline) {
            ++m_last.line;
            m_last.column = 1;
        } else if (!continuation) {
            ++m_last.column;
        }
        m_lastWasNewline = c == '\n';
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_inString = false;
            }
            return;
        }
        switch (c) {
        case '"':
            m_inString = true;
            m_inWord = false;
            m_stringStart = m_last;
            break;
        case ' ': case '\t': case '\r': case '\n': case '[': case ']': case '{': case '}': case ':': case ',':
            m_inWord = false;
            break;
        default:
            if (!m_inWord) {
                m_inWord = true;
                m_wordStart = m_last;
            }
        }
    }

    ByteSource& m_source;
    const std::string& m_fileName;
    char m_buffer[1 << 16];
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_ended = false;
    Place m_last;
    bool m_lastWasNewline = false;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_inWord = false;
    Place m_stringStart;
    Place m_wordStart;
};

// The parser's view of TrackedInput: an input iterator of chars.
class TrackedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedIterator() = default;
    explicit TrackedIterator(TrackedInput* input) : m_input(input) {}
    char operator*() const { return m_input->Peek(); }
    TrackedIterator& operator++() {
        m_input->Advance();
        return *this;
    }
    // Only ever compared with the end, which is the default iterator.
    bool operator==(const TrackedIterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const TrackedIterator& other) const { return !(*this == other); }

private:
    bool AtEnd() const { return m_input == nullptr || m_input->AtEnd(); }
    TrackedInput* m_input = nullptr;
};

enum class EventField { Time, X, Y, Action, Count };
constexpr std::string_view kFieldNames[] = {"time", "x", "y", "action"};

// Builds the list from the parser's events, failing at the first thing out of place.
class ScriptsBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    ScriptsBuilder(TrackedInput& input, const std::string& fileName, ScriptList& scripts)
        : m_input(input), m_fileName(fileName), m_scripts(scripts) {}

    bool null() override { return Value(m_input.WordStart()); }
    bool boolean(bool) override { return Value(m_input.WordStart()); }
    bool number_integer(number_integer_t value) override { return Number(value, m_input.WordStart()); }
    bool number_unsigned(number_unsigned_t value) override {
        const auto limit = static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        // Too large for any field; the range message says so.
        return Number(value > limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value),
                      m_input.WordStart());
    }
    bool number_float(number_float_t, const string_t&) override {
        if (m_depth == 3) Fail(m_input.WordStart(), ExpectedForField());
        return Value(m_input.WordStart());
    }
    bool string(string_t& text) override {
        const Place place = m_input.StringStart();
        if (m_depth == 3 && m_field == EventField::Action) {
            const std::optional<std::int32_t> action = ActionFromName(text);
            if (!action) Fail(place, ExpectedForField());
            Store(*action);
            return true;
        }
        if (m_depth == 3) Fail(place, ExpectedForField());
        return Value(place);
    }
    bool binary(binary_t&) override { return Value(m_input.Last()); }

    bool start_array(std::size_t) override {
        if (m_depth == 0 || m_depth == 1) {
            if (m_depth == 1) m_scripts.emplace_back();
            ++m_depth;
            return true;
        }
        return Value(m_input.Last());
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_depth != 2) return Value(m_input.Last());
        m_eventStart = m_input.Last();
        m_seen = 0;
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override {
        const Place place = m_input.StringStart();
        std::size_t index = 0;
        while (index < std::size(kFieldNames) && kFieldNames[index] != name) ++index;
        if (index == std::size(kFieldNames)) Fail(place, "expected one of the fields \"time\", \"x\", \"y\", \"action\"");
        if (m_seen & (1u << index)) Fail(place, "expected each field once; \"" + name + "\" is there twice");
        m_field = static_cast<EventField>(index);
        return true;
    }
    bool end_object() override {
        for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
            if ((m_seen & (1u << i)) == 0) {
                Fail(m_eventStart, "expected the field \"" + std::string(kFieldNames[i]) + "\" in this event");
            }
        }
        m_scripts.back().push_back(m_event);
        --m_depth;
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
    bool Number(std::int64_t value, Place place) {
        if (m_depth != 3) return Value(place);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            Fail(place, ExpectedForField());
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

    TrackedInput& m_input;
    const std::string& m_fileName;
    ScriptList& m_scripts;
    int m_depth = 0;  // 1 in the list, 2 in a script, 3 in an event
    Place m_eventStart;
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
    auto input = std::make_unique<TrackedInput>(source, fileName);
    ScriptsBuilder builder(*input, fileName, scripts);
    nlohmann::json::sax_parse(TrackedIterator(input.get()), TrackedIterator(), &builder);
    return scripts;
}
