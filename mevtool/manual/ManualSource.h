#pragma once

#include <map>
#include <string>
#include <vector>

// The manual's prose, written once in a small part of Markdown that the manual page and its
// readable copy are both made from:
//   # Title              a section; "# Verbs" is where each verb's page goes
//   ## Name              under "# Verbs": notes on verb Name, after its options; elsewhere a
//                        subsection
//   a paragraph          lines until a blank one; `code` and **strong** inside
//   - an item            an item of a list, continued by lines indented two spaces
//       four spaces      a block shown as it stands
//   ![words](file)       a picture, which only the readable copy shows
//   <!-- a comment -->   on one line, left out of both

struct Block {
    enum class Kind { Paragraph, Item, Code, Subheading, Picture };
    Kind kind;
    std::string text;  // a picture's: its file; the words are in `words`
    std::string words;
};

struct Section {
    std::string title;
    std::vector<Block> blocks;
};

struct ManualSource {
    std::vector<Section> sections;
    // By verb name, from "# Verbs".
    std::map<std::string, std::vector<Block>> verbNotes;
};

constexpr char kVerbsSection[] = "Verbs";

// Reads the source; a line it cannot place is a std::runtime_error naming it.
ManualSource ParseManualSource(const std::string& text);

// A paragraph's text in its marked parts: `code` (also ``with ` inside``) and **strong**.
struct Span {
    enum class Kind { Plain, Code, Strong };
    Kind kind;
    std::string text;
};
std::vector<Span> Spans(const std::string& text);
