#include "mevtool/manual/CommandLine.h"

#include <CLI/CLI.hpp>

#include <sstream>

#include "mevtool/HelpText.h"
#include "mevtool/verbs/Verbs.h"

namespace {

bool NamesFile(const std::string& value) { return value == "FILE" || value == "IN" || value == "OUT"; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

OptionEntry Option(CLI::Option& option) {
    OptionEntry entry;
    for (const std::string& name : option.get_snames()) entry.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) entry.names.push_back("--" + name);
    entry.label = OptionNames(option);
    if (option.get_type_size() != 0) entry.value = option.get_type_name();
    entry.description = option.get_description();
    entry.takesFile = NamesFile(entry.value);
    entry.words = ValueWordsOf(option);
    return entry;
}

std::string Version() {
    std::ostringstream out;
    std::ostringstream err;
    RunMevTool({"--version"}, out, err);
    std::string version = out.str();
    version = version.substr(version.find(' ') + 1);
    while (!version.empty() && version.back() == '\n') version.pop_back();
    return version;
}

}  // namespace

CommandLine ReadCommandLine() {
    std::ostringstream out;
    std::ostringstream err;
    StandardStreams streams{nullptr, out, err, false, nullptr, nullptr, false, nullptr, nullptr};
    VerbContext context{streams, out, err};
    CLI::App app;
    DescribeCommandLine(app, context);

    CommandLine line;
    line.version = Version();
    line.description = app.get_description();
    line.examples = Lines(app.get_footer());
    for (CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        VerbEntry entry;
        entry.name = verb->get_name();
        entry.usage = VerbUsage(*verb);
        entry.summary = FirstSentence(verb->get_description());
        entry.description = verb->get_description();
        entry.examples = Lines(verb->get_footer());
        for (CLI::Option* option : verb->get_options([](CLI::Option*) { return true; })) {
            if (option->get_positional()) {
                entry.arguments.push_back({option->get_name(), option->get_description(), NamesFile(option->get_name())});
            } else {
                entry.options.push_back(Option(*option));
            }
        }
        line.verbs.push_back(entry);
    }
    for (const ProgramOption& option : ProgramOptions()) {
        OptionEntry entry;
        entry.names = option.names;
        entry.label = option.Label();
        entry.description = option.description;
        line.options.push_back(entry);
    }
    return line;
}
