/*
 * Concatenates the script lists of several files, in the order the files were given and with the
 * events untouched. The callback reads all lists first, then MergeLists appends them, and the
 * result goes to WriteMevOutput along with the names of all the inputs.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

// The size of merged never passes the 32-bit limit, so the subtraction below gives the room left
// and cannot wrap. Comparing with that room also avoids a sum that could itself overflow.
ScriptList MergeLists(const std::vector<ScriptList>& lists) {
    ScriptList merged;
    for (const ScriptList& list : lists) {
        // The file's script count is one 32-bit word.
        if (list.size() > std::numeric_limits<std::uint32_t>::max() - merged.size()) {
            throw ToolError("the merged list would hold more scripts than a .mev file can count");
        }
        merged.insert(merged.end(), list.begin(), list.end());
    }
    return merged;
}

namespace {

struct MergeOptions {
    std::vector<std::string> files;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddMergeVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<MergeOptions>();
    CLI::App* verb = app.add_subcommand("merge", "Put the scripts of several files into one list, file after file.");
    verb->add_option("FILE", options->files, "Two or more .mev files; - reads standard input (once)")->required();
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool merge monday.mev tuesday.mev -o week.mev");
    verb->callback([options, &context] {
        // The required() above is satisfied by a single file, so the lower bound of two is
        // enforced here.
        if (options->files.size() < 2) throw ToolError("give two or more .mev files");
        std::vector<ScriptList> lists;
        for (const std::string& file : options->files) {
            // A file that fails to read throws here, before any output is written.
            lists.push_back(ReadScripts(context, file, options->keepComplete));
        }
        WriteMevOutput(context, options->output, options->files, MergeLists(lists));
    });
}
