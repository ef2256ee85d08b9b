#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mevtool/io/OutputFiles.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The options several verbs share, declared the same way in each.

// Adds --keep-complete to a verb that reads scripts.
void AddKeepCompleteOption(CLI::App& verb, bool& keepComplete);

// The text of an option that OptionNumbers reads once the command line is parsed, so the
// library never reads a number in a base nobody typed.
struct OptionText {
    std::string name;
    std::string text;
    CLI::Option* option = nullptr;
    bool Given() const;
};
void AddNumberOption(CLI::App& verb, OptionText& value, const std::string& name, const std::string& valueName,
                     const std::string& help);

// Adds --script N, a script number from 1.
void AddScriptOption(CLI::App& verb, OptionText& number, const std::string& help);
// The number given with --script, 0 when it was not given.
std::size_t ScriptNumber(const OptionText& number);

// A pause in ms given with an option such as --pause or --max-pause, from 0 to
// kLongestPauseOption; nullopt when it was not given.
std::optional<std::uint32_t> PauseOption(const OptionText& pause);

// --delay of play and record: whole seconds from 0 to a day; 0 when it was not given.
std::int64_t DelayOption(const OptionText& delay);

// Adds -o,--output (its help says `what` is written) and --in-place.
void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what);
