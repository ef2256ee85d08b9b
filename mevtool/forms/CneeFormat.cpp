/*
 * Turns a recorded event log into one script in two passes. ImportCnee first walks the lines, has
 * SplitFields and XnsReader take each event line apart, and collects the events it wants. Only
 * after the last line is it known whether any came from a device, so a second pass picks the
 * source, counts times from the first event kept and builds the script. A malformed line in either
 * pass ends the import with a ToolError.
 */
#include "mevtool/forms/CneeFormat.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "mevtool/ToolError.h"

namespace {
constexpr int kDeviceKind = 7;
constexpr int kCoreKind = 6;
constexpr int kOldCoreKind = 0;
constexpr int kPress = 4;
constexpr int kRelease = 5;
constexpr int kMotion = 6;
constexpr std::size_t kEventFields = 8;

// The text is a view into the line, which is itself a view into the whole input, so a field must
// not outlive that string.
struct Field {
    std::string_view text;
    std::size_t column;  // from 1
};

// An event as read, before its source is chosen. The line and time column are kept because a time
// can be judged only in the second pass, when the first event is known.
struct XnsEvent {
    bool device;
    std::uint32_t serverTime;
    std::size_t line;
    std::size_t timeColumn;
    int type;
    std::int32_t x;
    std::int32_t y;
    std::int64_t button;
};

class XnsReader {
public:
    XnsReader(const std::string& fileName) : m_fileName(fileName) {}

    [[noreturn]] void Fail(std::size_t line, std::size_t column, const std::string& expected) const {
        throw ToolError(m_fileName + ":" + std::to_string(line) + ":" + std::to_string(column) +
                        ": " + expected);
    }

    // The number must fill the whole field: "12a", "12 " and an empty field all fail, and so does
    // a value too large for the type or a minus sign where the type is unsigned. The message
    // points at the start of the field.
    template <typename Number>
    Number Read(const Field& field, std::size_t line, const char* expected) const {
        Number value{};
        const char* end = field.text.data() + field.text.size();
        const auto parsed = std::from_chars(field.text.data(), end, value);
        if (field.text.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
            Fail(line, field.column, expected);
        }
        return value;
    }

private:
    const std::string& m_fileName;
};

// Stops at eight fields and cuts the eighth at its comma, so "7,6,10,20,0,0,0,1500,9,mouse" gives
// 1500 last and the rest is not looked at. A line without commas gives one field.
std::vector<Field> SplitFields(std::string_view line) {
    std::vector<Field> fields;
    std::size_t start = 0;
    while (fields.size() < kEventFields) {
        const std::size_t comma = line.find(',', start);
        fields.push_back({line.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                              : comma - start),
                          start + 1});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes every button other than 1 as the right one and every type other than a press as a release.
// The caller must therefore pass only buttons 1 and 3, and no moves.
std::int32_t ActionOf(int type, std::int64_t button) {
    const bool left = button == 1;
    if (type == kPress) return left ? MouseAction::LeftDown : MouseAction::RightDown;
    return left ? MouseAction::LeftUp : MouseAction::RightUp;
}
}  // namespace

ScriptList ImportCnee(const std::string& text, const std::string& fileName) {
    const XnsReader reader(fileName);
    std::vector<XnsEvent> events;
    bool anyDevice = false;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (!IsDigit(line[first])) {
            if ((line[first] >= 'a' && line[first] <= 'z') || (line[first] >= 'A' && line[first] <= 'Z')) {
                continue;  // a setting such as "max-threshold 20"
            }
            reader.Fail(lineNumber, first + 1, "expected an event line, a setting or a '#' comment");
        }

        const std::vector<Field> fields = SplitFields(line);
        const int kind = reader.Read<int>(fields[0], lineNumber, "expected the kind of data, a whole number");
        // Tested before the number of fields, so a line of another kind may be shorter than eight
        // fields.
        if (kind != kDeviceKind && kind != kCoreKind && kind != kOldCoreKind) continue;
        if (fields.size() < kEventFields) {
            reader.Fail(lineNumber, line.size() + 1,
                        "expected 8 comma-separated fields: kind,type,x,y,button,keycode,screen,time");
        }
        const int type = reader.Read<int>(fields[1], lineNumber, "expected the event type, a whole number");
        if (type != kPress && type != kRelease && type != kMotion) continue;

        XnsEvent event{};
        event.device = kind == kDeviceKind;
        event.type = type;
        event.line = lineNumber;
        event.timeColumn = fields[7].column;
        event.x = reader.Read<std::int32_t>(fields[2], lineNumber, "expected x, a whole number");
        event.y = reader.Read<std::int32_t>(fields[3], lineNumber, "expected y, a whole number");
        event.button = reader.Read<std::int64_t>(fields[4], lineNumber, "expected a button number");
        // The time field ends the eight; more fields (device id and name) may follow it.
        event.serverTime =
            reader.Read<std::uint32_t>(fields[7], lineNumber, "expected a time in ms, a whole number from 0 to 4294967295");
        // Dropped only after the whole line has been checked, so a malformed wheel line is still
        // an error. A dropped line does not set anyDevice either: device lines with nothing but
        // other buttons leave the core lines in use.
        if (type != kMotion && event.button != 1 && event.button != 3) continue;
        anyDevice = anyDevice || event.device;
        events.push_back(event);
    }

    MouseScript script;
    bool haveFirst = false;
    std::uint32_t firstTime = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (const XnsEvent& event : events) {
        // With device events present this skips the core copies, which would double each action.
        // Without them both sides are false and every event passes.
        if (event.device != anyDevice) continue;
        if (!haveFirst) {
            firstTime = event.serverTime;
            haveFirst = true;
        }
        // The server's clock wraps modulo 2^32, so the difference is taken the same way.
        const std::uint32_t elapsed = event.serverTime - firstTime;
        // With a first time of 4294967000, a time of 200 gives 496 ms. A time 5 ms before the
        // first gives 4294967291 and is refused. The limit also makes the cast to a signed 32-bit
        // time below exact.
        if (elapsed > 0x7FFFFFFFu) {
            reader.Fail(event.line, event.timeColumn,
                        "expected a time after the first event's and less than 24 days after it");
        }
        // Only a move changes the position. The coordinates on a press or release line are checked
        // when read but not used.
        if (event.type == kMotion) {
            x = event.x;
            y = event.y;
        }
        script.push_back({static_cast<std::int32_t>(elapsed), x, y,
                          event.type == kMotion ? MouseAction::Move : ActionOf(event.type, event.button)});
    }
    // The list holds one script even when no event was kept; that script is then empty.
    return ScriptList{script};
}
