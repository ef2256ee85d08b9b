/*
 * Checks how the manual's marked-up source is parsed into sections, verb notes and spans, and how
 * man and Markdown pages are made from it. ParseManualSource runs first, and its result goes to
 * ManPage or MarkdownPage together with a CommandLine, which OneVerb builds by hand so that the
 * expected page text stays fixed. The page tests look for fragments, so other parts of the page
 * may change without failing them.
 */
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mevtool/manual/ManualPages.h"
#include "mevtool/manual/ManualSource.h"

// The manual's source as the pages read it, and what the pages make of it. The whole page made
// from the program's own command line is checked, rendered by man, in tests/package/.

// Beside Span, where the library's comparison and printing find them.
bool operator==(const Span& a, const Span& b) { return a.kind == b.kind && a.text == b.text; }
// Shows the kind as its number, then the text. Without this, GoogleTest would print a failed
// comparison as raw bytes.
void PrintTo(const Span& span, std::ostream* out) { *out << static_cast<int>(span.kind) << ":" << span.text; }

namespace {

using Kind = Block::Kind;

TEST(ManualSource, PutsSectionsSubsectionsVerbNotesCodeItemsAndPicturesWhereTheyBelong) {
    const ManualSource source = ParseManualSource(
        "<!-- left out -->\n"
        "# Description\n"
        "One line\nand the next.\n"
        "\n"
        "## Pipes\n"
        "    a | b\n"
        "\n"
        "    c\n"
        "\n"
        "\n"
        "- first item\n"
        "  goes on\n"
        "- second\n"
        "# Verbs\n"
        "Before any verb.\n"
        "## plot\n"
        "![a picture](plot.svg)\n"
        "Notes on plot.\n"
        "# Exit status\n"
        "Zero.\n");
    // The counts are asserted before any indexing, here and below, so a wrong parse ends the test
    // instead of reading past a vector.
    ASSERT_EQ(source.sections.size(), 3u);
    EXPECT_EQ(source.sections[0].title, "Description");
    const std::vector<Block>& description = source.sections[0].blocks;
    ASSERT_EQ(description.size(), 5u);
    EXPECT_EQ(description[0].kind, Kind::Paragraph);
    // A line break within a paragraph becomes one space, and the comment ahead of the first
    // heading leaves no block.
    EXPECT_EQ(description[0].text, "One line and the next.");
    EXPECT_EQ(description[1].kind, Kind::Subheading);
    EXPECT_EQ(description[1].text, "Pipes");
    // The blank line inside the block stays, the two after it do not.
    EXPECT_EQ(description[2].kind, Kind::Code);
    // The four spaces of indentation are removed and each line keeps its newline.
    EXPECT_EQ(description[2].text, "a | b\n\nc\n");
    EXPECT_EQ(description[3].kind, Kind::Item);
    // An indented line after an item continues it; the next dash starts another.
    EXPECT_EQ(description[3].text, "first item goes on");
    EXPECT_EQ(description[4].kind, Kind::Item);
    EXPECT_EQ(description[4].text, "second");

    // Under this section a second-level heading names a verb, so "## plot" opens an entry in
    // verbNotes, where "## Pipes" under Description became a subheading block. Only the text
    // before the first verb stays with the section itself.
    EXPECT_EQ(source.sections[1].title, kVerbsSection);
    ASSERT_EQ(source.sections[1].blocks.size(), 1u);
    EXPECT_EQ(source.sections[1].blocks[0].text, "Before any verb.");
    ASSERT_EQ(source.verbNotes.size(), 1u);
    const std::vector<Block>& plot = source.verbNotes.at("plot");
    ASSERT_EQ(plot.size(), 2u);
    EXPECT_EQ(plot[0].kind, Kind::Picture);
    // For a picture, text holds the path and words the description from the brackets.
    EXPECT_EQ(plot[0].text, "plot.svg");
    EXPECT_EQ(plot[0].words, "a picture");
    EXPECT_EQ(plot[1].text, "Notes on plot.");

    // A new first-level heading ends the notes of the verb before it.
    EXPECT_EQ(source.sections[2].title, "Exit status");
    ASSERT_EQ(source.sections[2].blocks.size(), 1u);
    EXPECT_EQ(source.sections[2].blocks[0].text, "Zero.");
}

TEST(ManualSource, RefusesTextBeforeTheFirstSectionNamingItsLine) {
    try {
        ParseManualSource("\nstray words\n# Description\n");
        // Reached only if nothing was thrown; FAIL then leaves the test.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("line 2 "), std::string::npos) << error.what();
    }
}

struct SpanCase {
    const char* text;
    std::vector<Span> spans;
};

// Two backticks allow single ones inside the code, as in the second case. A mark without its
// partner is ordinary text and must stay in the same plain span, not split it.
TEST(ManualSource, MarksCodeWithOneOrTwoBackticksAndStrongWithTwoStars) {
    const std::vector<SpanCase> cases = {
        {"`--script N` then **Pipes.** end",
         {{Span::Kind::Code, "--script N"}, {Span::Kind::Plain, " then "}, {Span::Kind::Strong, "Pipes."},
          {Span::Kind::Plain, " end"}}},
        {"``it says `mevtool import` here``", {{Span::Kind::Code, "it says `mevtool import` here"}}},
        {"a lone ` stays", {{Span::Kind::Plain, "a lone ` stays"}}},
        {"2 ** 3 stays", {{Span::Kind::Plain, "2 ** 3 stays"}}},
    };
    for (const SpanCase& row : cases) EXPECT_EQ(Spans(row.text), row.spans) << row.text;
}

// The smallest command line that still fills the parts the page tests look for: one verb with an
// argument, an option with a value, and an example. Several expected strings below are spelled
// from these values, so change them together.
CommandLine OneVerb() {
    CommandLine line;
    line.version = "9.8";
    line.description = "Reads things. More.";
    line.examples = {"mevtool show a.mev"};
    VerbEntry verb;
    verb.name = "show";
    verb.usage = "mevtool show FILE [options]";
    verb.summary = "Print it.";
    verb.description = "Print it.";
    verb.arguments = {{"FILE", "The file", true}};
    OptionEntry script;
    script.names = {"--script"};
    script.label = "--script N";
    script.value = "N";
    script.description = "Only this script";
    verb.options = {script};
    verb.examples = {"mevtool show a.mev --script 2"};
    line.verbs = {verb};
    return line;
}

TEST(ManPage, EscapesWhatRoffWouldReadAsARequestAndShowsEachVerbsArgumentsOptionsAndNotes) {
    const ManualSource source = ParseManualSource(
        "# Description\n"
        ".mev files, a \\ and `--in-place`\n"
        "# Verbs\n"
        "## show\n"
        "Notes on show.\n");
    const std::string page = ManPage(OneVerb(), source);
    EXPECT_NE(page.find(".TH MEVTOOL 1 \"\" \"mevtool 9.8\""), std::string::npos) << page;
    // The description "Reads things. More." is cut to its first sentence, without the full stop
    // and with a small first letter.
    EXPECT_NE(page.find(".SH NAME\nmevtool \\- reads things\n"), std::string::npos) << page;
    // roff takes a dot at the start of a line as a request, so \& goes before it. A backslash is
    // written \e, and hyphens in code become \- so they print as plain minus signs.
    EXPECT_NE(page.find("\n\\&.mev files, a \\e and \\fB\\-\\-in\\-place\\fR\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".SS show\n\\fBmevtool show\\fR FILE [options]\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".TP\n\\fIFILE\\fR\nThe file\n"), std::string::npos) << page;
    // The option's name is bold and its value italic, and the notes from the source follow after
    // the options.
    EXPECT_NE(page.find(".TP\n\\fB\\-\\-script\\fR \\fIN\\fR\nOnly this script\n.PP\nNotes on show.\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("mevtool show a.mev \\-\\-script 2\n"), std::string::npos) << page;
}

TEST(ManPage, RefusesNotesOnAVerbTheProgramLacksAndASourceWithoutVerbs) {
    // "shwo" is not a verb of OneVerb, so both page makers must throw instead of dropping its
    // notes unseen.
    EXPECT_THROW(ManPage(OneVerb(), ParseManualSource("# Verbs\n## shwo\nNotes.\n")), std::runtime_error);
    EXPECT_THROW(MarkdownPage(OneVerb(), ParseManualSource("# Verbs\n## shwo\nNotes.\n")), std::runtime_error);
    // Here no notes are wrong; the source simply has no Verbs section, and that alone must be
    // refused.
    EXPECT_THROW(ManPage(OneVerb(), ParseManualSource("# Description\nWords.\n")), std::runtime_error);
}

}  // namespace
