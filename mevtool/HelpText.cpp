#include "mevtool/HelpText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace {

// Names and values up to this width share their line with the description.
constexpr std::size_t kLeftColumn = 20;
// The verbs' names are short.
constexpr std::size_t kVerbColumn = 10;

std::string Padded(const std::string& left) {
    if (left.size() + 2 > kLeftColumn) return left + "\n" + std::string(kLeftColumn, ' ');
    return left + std::string(kLeftColumn - left.size(), ' ');
}

std::string Row(const std::string& left, const std::string& description) {
    return Padded("  " + left) + Wrapped(description, kLeftColumn) + "\n";
}

}  // namespace

std::string OptionNames(const CLI::Option& option) {
    std::string names;
    for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
    if (option.get_type_size() != 0 && !option.get_type_name().empty()) names += " " + option.get_type_name();
    return names;
}

namespace {

std::string PositionalUsage(const CLI::Option& option) {
    std::string name = option.get_name();
    if (option.get_expected_max() > 1) name += "...";
    return option.get_required() ? name : "[" + name + "]";
}

std::string Examples(const std::string& lines) {
    if (lines.empty()) return std::string();
    std::string text = "\nExamples:\n";
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) text += "  " + line + "\n";
    return text;
}

// Optimal string alignment: edits, with two neighbours swapped counting as one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::string result;
    std::size_t column = indent;
    std::istringstream words(text);
    bool first = true;
    for (std::string word; words >> word;) {
        if (!first && column + 1 + word.size() > width) {
            result += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        first = false;
    }
    return result;
}

std::string VerbUsage(const CLI::App& verb) {
    std::string usage = "mevtool " + verb.get_name();
    for (const CLI::Option* option : verb.get_options()) {
        if (option->get_positional()) usage += " " + PositionalUsage(*option);
    }
    return usage + " [options]";
}

std::string FirstSentence(const std::string& description) {
    const std::size_t end = description.find(". ");
    return description.substr(0, end == std::string::npos ? end : end + 1);
}

std::string VerbHelp(const CLI::App& verb) {
    std::string arguments;
    std::string options;
    for (const CLI::Option* option : verb.get_options()) {
        if (option->get_positional()) {
            arguments += Row(option->get_name(), option->get_description());
        } else {
            options += Row(OptionNames(*option), option->get_description());
        }
    }
    std::string text = "Usage: " + Wrapped(VerbUsage(verb), 7) + "\n\n";
    text += Wrapped(verb.get_description(), 0) + "\n";
    if (!arguments.empty()) text += "\nArguments:\n" + arguments;
    text += "\nOptions:\n" + options;
    return text + Examples(verb.get_footer());
}

std::string ProgramOption::Label() const {
    std::string label;
    for (const std::string& name : names) label += (label.empty() ? "" : ", ") + name;
    return label;
}

const std::vector<ProgramOption>& ProgramOptions() {
    static const std::vector<ProgramOption> options{
        {{"-h", "--help"}, "Show this help; mevtool help VERB shows one verb's"},
        {{"--version"}, "Show the version of mevtool"},
    };
    return options;
}

std::string ProgramHelp(const CLI::App& app) {
    std::string text =
        "Usage: mevtool VERB ARGUMENTS [options]\n"
        "       mevtool help VERB\n"
        "       mevtool --version\n\n" +
        Wrapped(app.get_description(), 0) + "\n\nVerbs:\n";
    for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        std::string name = "  " + verb->get_name();
        name.resize(kVerbColumn, ' ');
        // The verb's own page has the rest.
        text += name + Wrapped(FirstSentence(verb->get_description()), kVerbColumn) + "\n";
    }
    text += "\nOptions:\n";
    for (const ProgramOption& option : ProgramOptions()) text += Row(option.Label(), option.description);
    text += Examples(app.get_footer());
    return text;
}

namespace {
// In the check's name: the library shows a check's description beside the value's name.
constexpr char kValueWords[] = "value words:";
}

void SetValueWords(CLI::Option& option, const std::vector<std::string>& words) {
    std::string named = kValueWords;
    for (const std::string& word : words) named += " " + word;
    option.check(CLI::Validator([](std::string&) { return std::string(); }, "", named));
}

std::vector<std::string> ValueWordsOf(CLI::Option& option) {
    std::vector<std::string> words;
    for (int index = 0;; ++index) {
        std::string name;
        try {
            name = option.get_validator(index)->get_name();
        } catch (const CLI::OptionNotFound&) {
            return words;
        }
        if (name.rfind(kValueWords, 0) != 0) continue;
        std::istringstream named(name.substr(sizeof kValueWords - 1));
        for (std::string word; named >> word;) words.push_back(word);
    }
}

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = 3;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(word, name);
        if (distance < best && distance * 2 < word.size()) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}
