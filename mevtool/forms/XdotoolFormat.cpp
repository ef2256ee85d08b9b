/*
 * Turns one recorded script into the text of an xdotool command file, built whole in a single
 * string. The exporter walks the events in order and appends up to three lines for each: the wait
 * since the event before, the cursor move, then the button command. The helpers append to that
 * string or return a finished line, and keep no state. A list without exactly one script, or an
 * endless pause, throws ToolError, so no partial text is returned.
 */
#include "mevtool/forms/XdotoolFormat.h"

#include <charconv>
#include <cstdint>

#include "mevtool/ToolError.h"
#include "mevtool/timing/ScriptTimeline.h"
#include "model/Pauses.h"
#include "player/ReplayEvents.h"

namespace {
template <typename Number>
void Append(std::string& text, Number value) {
    // The longest 64-bit integer takes 20 characters, so the digits fit; to_chars adds no
    // terminating null, hence the append up to its end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// Splits milliseconds into seconds and exactly three decimals without floating point. The leading
// zeros matter: 1005 gives "sleep 1.005", where plain appending of the remainder would give 1.5.
void AppendSleep(std::string& text, std::uint32_t pause) {
    text += "sleep ";
    Append(text, pause / 1000);
    const std::uint32_t millis = pause % 1000;
    text += '.';
    text += static_cast<char>('0' + millis / 100);
    text += static_cast<char>('0' + millis / 10 % 10);
    text += static_cast<char>('0' + millis % 10);
    text += '\n';
}

void AppendMove(std::string& text, std::int32_t x, std::int32_t y) {
    // xdotool would take a negative number for an option.
    text += x < 0 || y < 0 ? "mousemove -- " : "mousemove ";
    Append(text, x);
    text += ' ';
    Append(text, y);
    text += '\n';
}

// X numbers the left button 1 and the right one 3. Each command carries its own newline.
const char* ButtonCommand(std::int32_t action) {
    switch (action) {
        case MouseAction::LeftDown: return "mousedown 1\n";
        case MouseAction::LeftUp: return "mouseup 1\n";
        case MouseAction::RightDown: return "mousedown 3\n";
        case MouseAction::RightUp: return "mouseup 3\n";
        default: return "";
    }
}
}  // namespace

std::string ExportXdotool(const std::vector<NumberedScript>& scripts) {
    if (scripts.size() != 1) {
        throw ToolError("the xdotool form holds one script; this file has " +
                        std::to_string(scripts.size()) + ", so choose one with --script N");
    }
    const MouseScript& events = *scripts.front().events;
    const std::string number = std::to_string(scripts.front().number);
    std::string text = "#!/usr/bin/xdotool\n# script " + number + ", " +
                       std::to_string(events.size()) + " events: replay with \"xdotool FILE\"\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MouseEvent& event = events[i];
        // The first event has no predecessor to measure a pause from, so the output starts with
        // its move.
        if (i > 0) {
            const std::uint32_t pause = PauseBefore(events, i);
            if (IsEndlessPause(pause)) {
                throw ToolError("script " + number + ", event " + std::to_string(i + 1) +
                                ": its time is below its predecessor's, so playback would wait "
                                "until Esc; xdotool has no such pause");
            }
            if (pause > 0) AppendSleep(text, pause);
        }
        // Playback places the cursor at every event; where it is there already, the move
        // would only cost xdotool time.
        if (i == 0 || event.x != events[i - 1].x || event.y != events[i - 1].y) {
            AppendMove(text, event.x, event.y);
        }
        // Comes after the move, so the button acts at this event's position. An event that neither
        // moves nor presses still leaves its sleep, which keeps later events on time.
        if (IsButtonAction(event.action)) text += ButtonCommand(event.action);
    }
    return text;
}
