/*
 * Registers the pick subcommand, which builds a new file from the scripts named in a list. The
 * list stays plain text until PickScripts reads it against the loaded scripts, so it is
 * interpreted after the file has been read.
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
    OutputTarget output;
};

}  // namespace

void AddPickVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<PickOptions>();
    CLI::App* verb = app.add_subcommand("pick", "Choose and reorder scripts by number");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    verb->add_option("LIST", options->list,
                     "Script numbers from 1 in the order wanted, like 3,1 or 2-4 (4-2 runs down; repeats allowed)")
        ->required();
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, &context] {
        const ScriptList scripts = ReadCompleteMev(options->file);
        ScriptList picked;
        try {
            picked = PickScripts(scripts, options->list);
        } catch (const ToolError& error) {
            // PickScripts sees the list and the scripts but not the file, so its errors gain the
            // file name here.
            throw ToolError(options->file + ": " + error.what());
        }
        WriteMevOutput(options->output, {options->file}, picked);
        context.status = 0;
    });
}
