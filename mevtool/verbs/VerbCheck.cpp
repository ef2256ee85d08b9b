/*
 * Runs PrintFindings over the files named on the command line. AddCheckVerb only registers the
 * subcommand; the work happens later in its callback, where ForEachMevFile supplies the name and
 * contents and its result becomes the status.
 */
#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "mevtool/checks/ScriptFindings.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct CheckOptions {
    std::vector<std::string> files;
};

}  // namespace

void AddCheckVerb(CLI::App& app, VerbContext& context) {
    // The callback outlives this call, so it shares ownership of the options that parsing fills;
    // context is captured by reference and must still exist then.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* verb = app.add_subcommand(
        "check",
        "Report what would make a playback go wrong, each finding on a line starting with its file's name. "
        "Exit status 0 when nothing is found, 1 when something is, 2 when a file cannot be read (the others "
        "are still checked).");
    verb->add_option("FILE", options->files, "The .mev files; - reads standard input")->required();
    verb->footer("mevtool check *.mev\nmevtool import steps.txt | mevtool check -");
    verb->callback([options, &context] {
        const auto print = [&context](const std::string& name, const MevFileContents& contents) {
            return PrintFindings(name, contents, context.out);
        };
        context.status = ForEachMevFile(context, "check", options->files, print);
    });
}
