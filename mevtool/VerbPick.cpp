/*
 * Registers the pick verb, which writes a new .mev file holding the scripts a list names, in the
 * list's order. The callback reads the input before it looks at the list, because the numbers are
 * checked against how many scripts there are. Nothing is written when the list is refused.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/PickScripts.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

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
        ScriptList picked;
        try {
            // For example "4-2,4" picks the 0-based indices 3, 2, 1 and 3, so the fourth script
            // comes out twice; with only three scripts it is a ToolError.
            picked = PickScripts(scripts, options->list);
        } catch (const ToolError& error) {
            throw ToolError(InputName(options->file), error.what());
        }
        WriteMevOutput(context, options->output, {options->file}, picked);
        context.status = 0;
    });
}
