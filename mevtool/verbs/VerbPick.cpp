/*
 * Builds a new list from scripts chosen by a text such as 3,1 or 2-4. ParseScriptNumbers cuts the
 * text at commas and expands ranges, a ListReader turns the numbers into indices from 0 and words
 * the errors, and PickScripts copies the scripts in that order. The file has to be read first,
 * because the numbers are checked against its script count.
 */
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <memory>

#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

namespace {
// Strips spaces only; a tab stays and makes Number refuse the text.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Keeps a reference to the list text, so a reader must not outlive the string it was made from.
class ListReader {
public:
    ListReader(const std::string& list, std::size_t scriptCount)
        : m_list(list), m_count(scriptCount) {}

    // Being noreturn lets Number go on after a failed test without returning a value.
    [[noreturn]] void Fail(std::size_t item, const std::string& text, const std::string& why) const {
        throw ToolError("script list \"" + m_list + "\", item " + std::to_string(item) + " \"" +
                        text + "\": " + why);
    }

    // Reads one number and returns it as an index from 0. text is the part to read, itemText the
    // whole item quoted in errors, so a bad end of a range is shown with its range.
    std::size_t Number(std::size_t item, const std::string& itemText, const std::string& text) const {
        const std::string digits = Trimmed(text);
        std::uint64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto parsed = std::from_chars(digits.data(), end, value);
        // from_chars stops quietly at the first other character, so 3x would pass as 3 without
        // this test.
        const bool onlyDigits = !digits.empty() && digits.find_first_not_of("0123456789") ==
                                                       std::string::npos;
        if (!onlyDigits || parsed.ec == std::errc::result_out_of_range) {
            // Digits too large for 64 bits are still a well-formed number, so the message is that
            // no such script exists.
            if (onlyDigits) Fail(item, itemText, "no such script; " + CountText());
            Fail(item, itemText, "expected a script number such as 3 or a range such as 2-4");
        }
        if (value == 0) Fail(item, itemText, "script numbers count from 1");
        if (value > m_count) Fail(item, itemText, "no such script; " + CountText());
        return static_cast<std::size_t>(value - 1);
    }

private:
    std::string CountText() const {
        return m_count == 1 ? "the file has 1 script"
                            : "the file has " + std::to_string(m_count) + " scripts";
    }

    const std::string& m_list;
    std::size_t m_count;
};
}  // namespace

// Order and repeats are kept: "3,1-2" yields the indices 2, 0, 1. The first bad item throws, so no
// partial list is returned.
std::vector<std::size_t> ParseScriptNumbers(const std::string& list, std::size_t scriptCount) {
    const ListReader reader(list, scriptCount);
    std::vector<std::size_t> indices;
    std::size_t start = 0;
    for (std::size_t item = 1;; ++item) {
        const std::size_t comma = list.find(',', start);
        const std::string text =
            Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Catches an empty list as well as a doubled or trailing comma, as in "1,,2" or "1,".
        if (text.empty()) reader.Fail(item, text, "expected a script number such as 3 or a range such as 2-4");
        // Only the first dash splits; in 2-3-4 the right side is "3-4", which Number refuses.
        const std::size_t dash = text.find('-');
        if (dash == std::string::npos) {
            indices.push_back(reader.Number(item, text, text));
        } else {
            const std::size_t first = reader.Number(item, text, text.substr(0, dash));
            const std::size_t last = reader.Number(item, text, text.substr(dash + 1));
            if (first <= last) {
                for (std::size_t i = first; i <= last; ++i) indices.push_back(i);
            } else {
                // Counts down with the test before the decrement, so index 0 is included and the
                // unsigned i is never compared after wrapping. For 4-2, first is 3 and last is 1:
                // i starts at 4 and 3, 2, 1 are pushed.
                for (std::size_t i = first + 1; i-- > last;) indices.push_back(i);
            }
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return indices;
}

ScriptList PickScripts(const ScriptList& scripts, const std::string& list) {
    ScriptList picked;
    // Number lets no index reach scripts.size(), so the subscript stays in range.
    for (std::size_t index : ParseScriptNumbers(list, scripts.size())) picked.push_back(scripts[index]);
    return picked;
}

namespace {

struct PickOptions {
    std::string file;
    std::string list;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddPickVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<PickOptions>();
    CLI::App* verb = app.add_subcommand("pick", "Choose and reorder scripts by number.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    verb->add_option("LIST", options->list,
                     "Script numbers from 1 in the order wanted, like 3,1 or 2-4 (4-2 runs down; repeats allowed)")
        ->required();
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool pick rec.mev 3,1 -o two.mev\nmevtool pick rec.mev 2-4 -o middle.mev");
    verb->callback([options, &context] {
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const ScriptList picked =
            AboutInput(InputName(options->file), [&] { return PickScripts(scripts, options->list); });
        WriteMevOutput(context, options->output, {options->file}, picked);
    });
}
