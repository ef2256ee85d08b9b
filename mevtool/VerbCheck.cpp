/*
 * Registers the check subcommand, whose callback reads the file and leaves what PrintFindings
 * returns as the exit status.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ScriptFindings.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct CheckOptions {
    std::string file;
};

}  // namespace

void AddCheckVerb(CLI::App& app, VerbContext& context) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* verb = app.add_subcommand(
        "check", "Report what would make a playback go wrong; exit status 1 when something is found");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    verb->callback([options, &context] {
        context.status = PrintFindings(options->file, ReadMevFile(options->file), context.out);
    });
}
