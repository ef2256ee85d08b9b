#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

// mevtool's command line as the manual page, its readable copy and the shell completions see
// it: read from the same tree that --help prints, so they list what the program takes.

struct ArgumentEntry {
    std::string name;  // "FILE"
    std::string description;
    bool takesFile = false;
};

struct OptionEntry {
    std::vector<std::string> names;  // "-o", "--output"
    std::string label;               // "-o, --output OUT", as the help shows it
    std::string value;               // "OUT"; empty for a flag
    std::string description;
    bool takesFile = false;
    std::vector<std::string> words;  // the values it takes, where they are a few words
};

struct VerbEntry {
    std::string name;
    std::string usage;    // "mevtool export FILE [options]"
    std::string summary;  // the first sentence, as the program's help lists it
    std::string description;
    std::vector<ArgumentEntry> arguments;
    std::vector<OptionEntry> options;
    std::vector<std::string> examples;
};

struct CommandLine {
    std::string version;  // as --version prints it: "1.0.0.1"
    std::string description;
    std::vector<std::string> examples;
    std::vector<VerbEntry> verbs;
    // The program's own options besides the verbs.
    std::vector<OptionEntry> options;
};

// The tree DescribeCommandLine builds. A value named FILE, IN or OUT is a file: the names
// the verbs give their files' arguments and options.
CommandLine ReadCommandLine();
