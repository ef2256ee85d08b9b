/*
 * Registers the show subcommand, which prints the selected scripts as text to the context's
 * stream. It takes no output options, so the text goes nowhere else.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/NumberedScripts.h"
#include "mevtool/StreamSink.h"
#include "mevtool/TextFormat.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct ShowOptions {
    std::string file;
    std::size_t script = 0;
};

}  // namespace

void AddShowVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ShowOptions>();
    CLI::App* verb = app.add_subcommand("show", "Print a .mev file as text, one event per line");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    AddScriptOption(*verb, options->script, "Only this script (numbers from 1)");
    verb->callback([options, &context] {
        const ScriptList scripts = ReadCompleteMev(options->file);
        StreamSink sink(context.out);
        // A false result is turned into a ToolError, so that a failed write does not end with
        // status 0.
        if (!WriteTextForm(SelectScripts(scripts, options->script, options->file), sink)) {
            throw ToolError("cannot write to standard output");
        }
        context.status = 0;
    });
}
