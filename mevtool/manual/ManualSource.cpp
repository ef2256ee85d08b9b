#include "mevtool/manual/ManualSource.h"

#include <sstream>
#include <stdexcept>

namespace {

bool StartsWith(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }

bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

}  // namespace

ManualSource ParseManualSource(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (StartsWith(line, "<!--")) continue;
        lines.push_back(line);
    }

    ManualSource source;
    std::vector<Block>* blocks = nullptr;
    bool inVerbs = false;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string& line = lines[i];
        const std::string place = "line " + std::to_string(i + 1) + " of the manual's source: ";
        if (Blank(line)) {
            ++i;
            continue;
        }
        if (StartsWith(line, "# ")) {
            source.sections.push_back({line.substr(2), {}});
            blocks = &source.sections.back().blocks;
            inVerbs = source.sections.back().title == kVerbsSection;
            ++i;
            continue;
        }
        if (blocks == nullptr) throw std::runtime_error(place + "text before the first section");
        if (StartsWith(line, "## ")) {
            if (inVerbs) {
                blocks = &source.verbNotes[line.substr(3)];
            } else {
                blocks->push_back({Block::Kind::Subheading, line.substr(3), ""});
            }
            ++i;
            continue;
        }
        if (StartsWith(line, "    ")) {
            // Blank lines inside a block stay, those after it do not.
            std::string code;
            std::size_t end = i;
            for (std::size_t j = i; j < lines.size() && (Blank(lines[j]) || StartsWith(lines[j], "    ")); ++j) {
                if (!Blank(lines[j])) end = j + 1;
            }
            for (; i < end; ++i) code += (Blank(lines[i]) ? "" : lines[i].substr(4)) + "\n";
            blocks->push_back({Block::Kind::Code, code, ""});
            continue;
        }
        if (StartsWith(line, "![")) {
            const std::size_t close = line.find("](");
            if (close == std::string::npos || line.back() != ')') throw std::runtime_error(place + "a broken picture");
            blocks->push_back({Block::Kind::Picture, line.substr(close + 2, line.size() - close - 3),
                               line.substr(2, close - 2)});
            ++i;
            continue;
        }
        const bool item = StartsWith(line, "- ");
        std::string joined = item ? line.substr(2) : line;
        for (++i; i < lines.size() && !Blank(lines[i]) && !StartsWith(lines[i], "- ") && !StartsWith(lines[i], "#");
             ++i) {
            if (!item && StartsWith(lines[i], "    ")) break;
            joined += " " + lines[i].substr(lines[i].find_first_not_of(' '));
        }
        blocks->push_back({item ? Block::Kind::Item : Block::Kind::Paragraph, joined, ""});
    }
    return source;
}

std::vector<Span> Spans(const std::string& text) {
    std::vector<Span> spans;
    std::string plain;
    auto flush = [&spans, &plain] {
        if (!plain.empty()) spans.push_back({Span::Kind::Plain, plain});
        plain.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '`') {
            const std::size_t run = text.find_first_not_of('`', i) - i;
            const std::string fence(run, '`');
            const std::size_t close = text.find(fence, i + run);
            if (close != std::string::npos) {
                flush();
                std::string code = text.substr(i + run, close - i - run);
                if (run > 1 && code.size() > 1 && code.front() == ' ' && code.back() == ' ') {
                    code = code.substr(1, code.size() - 2);
                }
                spans.push_back({Span::Kind::Code, code});
                i = close + run;
                continue;
            }
        }
        if (text.compare(i, 2, "**") == 0) {
            const std::size_t close = text.find("**", i + 2);
            if (close != std::string::npos) {
                flush();
                spans.push_back({Span::Kind::Strong, text.substr(i + 2, close - i - 2)});
                i = close + 2;
                continue;
            }
        }
        plain += text[i++];
    }
    flush();
    return spans;
}
