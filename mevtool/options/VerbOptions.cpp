#include "mevtool/options/VerbOptions.h"

#include <CLI/CLI.hpp>

#include "mevtool/options/OptionNumbers.h"

void AddKeepCompleteOption(CLI::App& verb, bool& keepComplete) {
    verb.add_flag("--keep-complete", keepComplete,
                  "Read a file that ends early as Load does: its complete scripts");
}

bool OptionText::Given() const { return option != nullptr && option->count() > 0; }

void AddNumberOption(CLI::App& verb, OptionText& value, const std::string& name, const std::string& valueName,
                     const std::string& help) {
    value.name = name;
    value.option = verb.add_option(name, value.text, help)->type_name(valueName);
}

void AddScriptOption(CLI::App& verb, OptionText& number, const std::string& help) {
    AddNumberOption(verb, number, "--script", "N", help);
}

std::size_t ScriptNumber(const OptionText& number) {
    return number.Given() ? ScriptNumberOption(number.text) : 0;
}

std::optional<std::uint32_t> PauseOption(const OptionText& pause) {
    if (!pause.Given()) return std::nullopt;
    return static_cast<std::uint32_t>(WholeOption(pause.name, pause.text, 0, kLongestPauseOption));
}

std::int64_t DelayOption(const OptionText& delay) {
    constexpr std::int64_t kLongestDelaySeconds = 86400;
    return delay.Given() ? WholeOption(delay.name, delay.text, 0, kLongestDelaySeconds) : 0;
}

void AddOutputOptions(CLI::App& verb, OutputTarget& target, const std::string& what) {
    target.option = verb.add_option("-o,--output", target.path, "Write " + what + " to OUT; - or no -o: standard output")
                        ->type_name("OUT");
    verb.add_flag("--in-place", target.inPlace, "Allow the output to replace an input file");
}

