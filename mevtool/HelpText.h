#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

// The help pages, laid out here rather than by the library, so they carry no type notes of
// its own and every line fits 80 columns. A verb's page comes from its subcommand: its
// description, its arguments and options, each option's value named by its type name
// (MS, N, OUT), and the examples held as the subcommand's footer, one a line.
std::string ProgramHelp(const CLI::App& app);
std::string VerbHelp(const CLI::App& verb);

// The name among `names` nearest to `word` by edits (a letter added, dropped, changed or
// two swapped), for "did you mean"; empty when none is within two edits and closer than
// half the word.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

// `text` broken into lines of at most `width` columns, every line but the first indented
// by `indent`; words longer than a line stay whole.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width = 80);
