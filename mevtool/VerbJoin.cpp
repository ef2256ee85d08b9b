/*
 * Registers the join subcommand, which reads a complete file, chains its scripts through
 * JoinScripts and writes the result. Nothing is written unless both reading and joining succeed.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>

#include "mevtool/JoinScripts.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct JoinOptions {
    std::string file;
    std::uint32_t pause = 0;
    OutputTarget output;
};

}  // namespace

void AddJoinVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<JoinOptions>();
    CLI::App* verb = app.add_subcommand("join", "Chain all scripts of a file into one script");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    verb->add_option("--pause", options->pause, "MS from the end of each script to the start of the next (0)")
        ->check(CLI::Range(std::uint32_t{0}, std::uint32_t{2147483647}));
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, &context] {
        const ScriptList scripts = ReadCompleteMev(options->file);
        ScriptList joined;
        try {
            joined = JoinScripts(scripts, options->pause);
        } catch (const ToolError& error) {
            // JoinScripts is not told the file name, so it is put in front of the message here.
            throw ToolError(options->file + ": " + error.what());
        }
        WriteMevOutput(options->output, {options->file}, joined);
        context.status = 0;
    });
}
