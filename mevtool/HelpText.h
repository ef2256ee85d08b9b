#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}

// The help pages, laid out here rather than by the library, so they carry no type notes of
// its own and every line fits 80 columns. A verb's page comes from its subcommand: its
// description, its arguments and options, each option's value named by its type name
// (MS, N, OUT), and the examples held as the subcommand's footer, one a line.
std::string ProgramHelp(const CLI::App& app);

// The program's own options besides its verbs, which it reads before the library does.
struct ProgramOption {
    std::vector<std::string> names;
    std::string description;
    std::string Label() const;  // "-h, --help"
};
const std::vector<ProgramOption>& ProgramOptions();
std::string VerbHelp(const CLI::App& verb);

// The parts of the pages that the manual page shares: "mevtool export FILE [options]"; an
// option's names and its value's name, "-o, --output OUT"; the first sentence of a verb's
// description, which the program's page lists.
std::string VerbUsage(const CLI::App& verb);
std::string OptionNames(const CLI::Option& option);
std::string FirstSentence(const std::string& description);

// An option whose value is one of a few words names them for the shell completion: a check
// that lets every value through (the verb judges the value and says why it is wrong),
// described by the words. None when the option names no words.
void SetValueWords(CLI::Option& option, const std::vector<std::string>& words);
std::vector<std::string> ValueWordsOf(CLI::Option& option);

// The name among `names` nearest to `word` by edits (a letter added, dropped, changed or
// two swapped), for "did you mean"; empty when none is within two edits and closer than
// half the word.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

// `text` broken into lines of at most `width` columns, every line but the first indented
// by `indent`; words longer than a line stay whole.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width = 80);
