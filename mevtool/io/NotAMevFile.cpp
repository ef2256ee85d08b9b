#include "mevtool/io/NotAMevFile.h"

#include <algorithm>
#include <cctype>

#include "model/MouseEvent.h"

namespace {

constexpr std::uint32_t kHugeCount = 1u << 24;
// Events enough to judge by, and no more than needed.
constexpr std::size_t kFewestEvents = 8;
constexpr std::size_t kMostEvents = 4096;

std::uint32_t WordAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// UTF-8 text with no control characters but tabs, line and page ends. A character cut by
// the end of `head` counts as text when the file goes on past it.
bool IsText(std::string_view head, bool whole) {
    for (std::size_t at = 0; at < head.size();) {
        const unsigned char lead = static_cast<unsigned char>(head[at]);
        if (lead < 0x80) {
            if (lead == 0x7F || (lead < 0x20 && (lead < '\t' || lead > '\r'))) return false;
            ++at;
            continue;
        }
        const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (at + i >= head.size()) return !whole;
            if ((static_cast<unsigned char>(head[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

bool ContainsWithoutCase(std::string_view text, std::string_view word) {
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

std::string TextHint(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    const std::string_view firstLine = head.substr(0, head.find('\n'));
    const std::size_t firstMark = head.find_first_not_of(" \t\r\n");
    if (firstMark != std::string_view::npos && (head[firstMark] == '[' || head[firstMark] == '{')) {
        return "it reads as JSON; `mevtool import` reads the JSON form";
    }
    if (firstLine.substr(0, 7) == "script,") return "it reads as CSV; `mevtool import` reads the CSV form";
    if (firstLine.substr(0, 2) == "#!" && ContainsWithoutCase(firstLine, "xdotool")) {
        return "it reads as an xdotool command file, which mevtool writes but does not read";
    }
    if (ContainsWithoutCase(head, "xnee")) return "it reads as a cnee recording; `mevtool import` reads the xns form";
    return "it reads as text; `mevtool import` reads the text form";
}

bool KnownAction(std::uint32_t action) {
    const auto value = static_cast<std::int32_t>(action);
    return value == MouseAction::Move || value == MouseAction::LeftDown || value == MouseAction::LeftUp ||
           value == MouseAction::RightDown || value == MouseAction::RightUp;
}

// The first events of the file as the .mev layout places them.
struct LayoutSample {
    bool hugeCount = false;
    std::size_t events = 0;
    std::size_t known = 0;
};

LayoutSample SampleLayout(std::string_view head) {
    LayoutSample sample;
    const std::uint32_t scripts = WordAt(head, 0);
    sample.hugeCount = scripts >= kHugeCount;
    std::size_t at = 4;
    for (std::uint32_t s = 0; s < scripts && at + 4 <= head.size() && sample.events < kMostEvents; ++s) {
        const std::uint32_t events = WordAt(head, at);
        at += 4;
        sample.hugeCount = sample.hugeCount || events >= kHugeCount;
        for (std::uint32_t e = 0; e < events && at + 16 <= head.size() && sample.events < kMostEvents; ++e) {
            ++sample.events;
            if (KnownAction(WordAt(head, at + 12))) ++sample.known;
            at += 16;
        }
        if (at + 4 > head.size()) break;
    }
    return sample;
}

std::string CountText(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string OtherFileHint(std::string_view head, std::uint64_t byteCount) {
    // Under four bytes even the number of scripts is cut, and nothing tells the two apart.
    if (head.size() < 4) return std::string();
    if (IsText(head, head.size() == byteCount)) return TextHint(head);
    const LayoutSample sample = SampleLayout(head);
    if (sample.hugeCount && sample.events >= kFewestEvents && sample.known * 2 < sample.events) {
        return "it declares " + CountText(WordAt(head, 0), "script", "scripts") + " in " +
               CountText(byteCount, "byte", "bytes") + ", and most of its would-be events are neither moves nor clicks";
    }
    return std::string();
}
