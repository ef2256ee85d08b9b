#include "mevtool/manual/ManualPages.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace {

// Text as roff shows it: a backslash is a request's start and a dot or quote at a line's
// start makes a line a request.
std::string Escaped(const std::string& text, bool literal) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && literal) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string LineStart(const std::string& line) {
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) return "\\&" + line;
    return line;
}

std::string Inline(const std::string& text) {
    std::string out;
    for (const Span& span : Spans(text)) {
        switch (span.kind) {
        case Span::Kind::Plain: out += Escaped(span.text, false); break;
        case Span::Kind::Code: out += "\\fB" + Escaped(span.text, true) + "\\fR"; break;
        case Span::Kind::Strong: out += "\\fB" + Escaped(span.text, false) + "\\fR"; break;
        }
    }
    return LineStart(out);
}

std::string CodeBlock(const std::string& code) {
    std::string out = ".PP\n.RS 4\n.nf\n";
    std::istringstream in(code);
    for (std::string line; std::getline(in, line);) out += LineStart(Escaped(line, true)) + "\n";
    return out + ".fi\n.RE\n";
}

std::string Blocks(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        switch (block.kind) {
        case Block::Kind::Paragraph: out += ".PP\n" + Inline(block.text) + "\n"; break;
        case Block::Kind::Item: out += ".IP \\(bu 2\n" + Inline(block.text) + "\n"; break;
        case Block::Kind::Code: out += CodeBlock(block.text); break;
        case Block::Kind::Subheading: out += ".SS \"" + block.text + "\"\n"; break;
        // A terminal shows no picture.
        case Block::Kind::Picture: break;
        }
    }
    return out;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Usage(const std::string& usage) {
    // "mevtool VERB" strong, its arguments as they are.
    const std::size_t verbEnd = usage.find(' ', usage.find(' ') + 1);
    if (verbEnd == std::string::npos) return "\\fB" + Escaped(usage, true) + "\\fR";
    return "\\fB" + Escaped(usage.substr(0, verbEnd), true) + "\\fR" + Escaped(usage.substr(verbEnd), true);
}

std::string OptionLabel(const OptionEntry& option) {
    std::string out;
    for (const std::string& name : option.names) out += (out.empty() ? "" : ", ") + ("\\fB" + Escaped(name, true) + "\\fR");
    if (!option.value.empty()) out += " \\fI" + option.value + "\\fR";
    return out;
}

std::string VerbPage(const VerbEntry& verb, const ManualSource& source) {
    std::string out = ".SS " + verb.name + "\n" + Usage(verb.usage) + "\n.PP\n" + Inline(verb.description) + "\n";
    for (const ArgumentEntry& argument : verb.arguments) {
        out += ".TP\n\\fI" + argument.name + "\\fR\n" + Inline(argument.description) + "\n";
    }
    for (const OptionEntry& option : verb.options) out += ".TP\n" + OptionLabel(option) + "\n" + Inline(option.description) + "\n";
    const auto notes = source.verbNotes.find(verb.name);
    if (notes != source.verbNotes.end()) out += Blocks(notes->second);
    if (!verb.examples.empty()) {
        std::string examples;
        for (const std::string& example : verb.examples) examples += example + "\n";
        out += ".PP\nExamples:\n" + CodeBlock(examples);
    }
    return out;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// "Reads, checks ... of Pelagon." as NAME's "reads, checks ... of Pelagon".
std::string NameLine(const std::string& description) {
    std::string summary = description.substr(0, description.find(". "));
    if (!summary.empty() && summary.back() == '.') summary.pop_back();
    if (!summary.empty()) summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
    return summary;
}

std::string MarkdownInline(const std::string& text) {
    // Markdown marks what the source marks, and nothing the program's own words hold.
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '_' || c == '<' || c == '[' || c == '`' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string MarkdownCode(const std::string& code) {
    std::string out;
    std::istringstream in(code);
    for (std::string line; std::getline(in, line);) out += (line.empty() ? "" : "    " + line) + "\n";
    return out + "\n";
}

std::string MarkdownBlocks(const std::vector<Block>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        switch (block.kind) {
        case Block::Kind::Paragraph: out += block.text + "\n\n"; break;
        case Block::Kind::Item:
            out += "- " + block.text + "\n";
            if (i + 1 == blocks.size() || blocks[i + 1].kind != Block::Kind::Item) out += "\n";
            break;
        case Block::Kind::Code: out += MarkdownCode(block.text); break;
        case Block::Kind::Subheading: out += "### " + block.text + "\n\n"; break;
        case Block::Kind::Picture: out += "![" + block.words + "](" + block.text + ")\n\n"; break;
        }
    }
    return out;
}

std::string MarkdownVerb(const VerbEntry& verb, const ManualSource& source) {
    std::string out = "### " + verb.name + "\n\n" + MarkdownCode(verb.usage) + MarkdownInline(verb.description) + "\n\n";
    for (const ArgumentEntry& argument : verb.arguments) {
        out += "- `" + argument.name + "`: " + MarkdownInline(argument.description) + "\n";
    }
    for (const OptionEntry& option : verb.options) {
        out += "- `" + option.label + "`: " + MarkdownInline(option.description) + "\n";
    }
    out += "\n";
    const auto notes = source.verbNotes.find(verb.name);
    if (notes != source.verbNotes.end()) out += MarkdownBlocks(notes->second);
    if (!verb.examples.empty()) out += "Examples:\n\n" + MarkdownCode(Lines(verb.examples));
    return out;
}

}  // namespace

void CheckManualSource(const CommandLine& line, const ManualSource& source) {
    const bool hasVerbs = std::any_of(source.sections.begin(), source.sections.end(),
                                      [](const Section& section) { return section.title == kVerbsSection; });
    if (!hasVerbs) throw std::runtime_error("the manual's source has no \"# Verbs\" section for the verbs' pages");
    for (const auto& notes : source.verbNotes) {
        const bool known = std::any_of(line.verbs.begin(), line.verbs.end(),
                                       [&notes](const VerbEntry& verb) { return verb.name == notes.first; });
        if (!known) throw std::runtime_error("the manual's source has notes on " + notes.first + ", which is not a verb");
    }
}

std::string ManPage(const CommandLine& line, const ManualSource& source) {
    CheckManualSource(line, source);
    std::string out = ".\\\" Made by mevtool_manual from mevtool/manual/mevtool.1.md and the program's own help.\n";
    out += ".TH MEVTOOL 1 \"\" \"mevtool " + line.version + "\" \"User Commands\"\n";
    // No hyphenation: an option broken at a hyphen reads as two.
    out += ".nh\n";
    out += ".SH NAME\nmevtool \\- " + NameLine(line.description) + "\n";
    out += ".SH SYNOPSIS\n.nf\n";
    for (const VerbEntry& verb : line.verbs) out += Usage(verb.usage) + "\n";
    out += "\\fBmevtool help\\fR [VERB]\n\\fBmevtool \\-\\-version\\fR\n.fi\n";
    for (const Section& section : source.sections) {
        out += ".SH \"" + Upper(section.title) + "\"\n";
        if (section.title == "Description") out += Inline(line.description) + "\n";
        if (section.title == "Examples") out += CodeBlock(Lines(line.examples));
        out += Blocks(section.blocks);
        if (section.title == kVerbsSection) {
            for (const VerbEntry& verb : line.verbs) out += VerbPage(verb, source);
            out += ".SS \"The program's own options\"\n";
            for (const OptionEntry& option : line.options) {
                out += ".TP\n" + OptionLabel(option) + "\n" + Inline(option.description) + "\n";
            }
        }
    }
    return out;
}

std::string MarkdownPage(const CommandLine& line, const ManualSource& source) {
    CheckManualSource(line, source);
    std::string out = "# mevtool(1)\n\n<!-- Made by mevtool_manual from mevtool/manual/mevtool.1.md and the program's own "
                      "help; edit those. -->\n\n";
    out += "mevtool " + line.version + " - " + NameLine(line.description) + "\n\n## Synopsis\n\n";
    std::string synopsis;
    for (const VerbEntry& verb : line.verbs) synopsis += verb.usage + "\n";
    out += MarkdownCode(synopsis + "mevtool help [VERB]\nmevtool --version\n");
    for (const Section& section : source.sections) {
        out += "## " + section.title + "\n\n";
        if (section.title == "Description") out += MarkdownInline(line.description) + "\n\n";
        if (section.title == "Examples") out += MarkdownCode(Lines(line.examples));
        out += MarkdownBlocks(section.blocks);
        if (section.title == kVerbsSection) {
            for (const VerbEntry& verb : line.verbs) out += MarkdownVerb(verb, source);
            out += "### The program's own options\n\n";
            for (const OptionEntry& option : line.options) {
                out += "- `" + option.label + "`: " + MarkdownInline(option.description) + "\n";
            }
            out += "\n";
        }
    }
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}
