/*
 * Registers the merge subcommand, which loads every input in command-line order and writes one
 * combined list. All inputs are read before the output is written, so a failing one leaves no
 * partial result.
 */
#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "mevtool/MergeLists.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct MergeOptions {
    std::vector<std::string> files;
    OutputTarget output;
};

}  // namespace

void AddMergeVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<MergeOptions>();
    CLI::App* verb = app.add_subcommand("merge", "Put the scripts of several files into one list, file after file");
    verb->add_option("FILE", options->files, "Two or more .mev files")->required();
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, &context] {
        // required() is satisfied by a single file, so the lower limit of two is checked here.
        if (options->files.size() < 2) throw ToolError("merge: give two or more .mev files");
        std::vector<ScriptList> lists;
        for (const std::string& file : options->files) lists.push_back(ReadCompleteMev(file));
        WriteMevOutput(options->output, options->files, MergeLists(lists));
        context.status = 0;
    });
}
