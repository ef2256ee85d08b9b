/*
 * Registers the join verb, which chains the scripts of one file into a single script. The callback
 * reads the pause option, then the file, lets JoinScripts build the result in memory and writes it
 * last. A failure at an earlier step therefore leaves the output unwritten.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>

#include "mevtool/JoinScripts.h"
#include "mevtool/OptionNumbers.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct JoinOptions {
    std::string file;
    OptionText pause;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddJoinVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<JoinOptions>();
    CLI::App* verb = app.add_subcommand("join", "Chain all scripts of a file into one script.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddNumberOption(*verb, options->pause, "--pause", "MS", "MS from the end of each script to the start of the next (0)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool join rec.mev --pause 1000 -o one.mev");
    verb->callback([options, &context] {
        // The option is kept as text until here, so that not given and given as 0 both end as 0.
        // The cast keeps the value only while kLongestPauseOption fits in 32 bits.
        const std::uint32_t pause =
            options->pause.Given()
                ? static_cast<std::uint32_t>(WholeOption("--pause", options->pause.text, 0, kLongestPauseOption))
                : 0;
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        ScriptList joined;
        try {
            joined = JoinScripts(scripts, pause);
        } catch (const ToolError& error) {
            // JoinScripts is given no file name, so its error is thrown again with the input's.
            throw ToolError(InputName(options->file), error.what());
        }
        WriteMevOutput(context, options->output, {options->file}, joined);
        context.status = 0;
    });
}
