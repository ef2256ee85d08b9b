#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include "mevtool/ToolError.h"
#include "mevtool/checks/ScriptFindings.h"
#include "mevtool/io/ToolFiles.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct CheckOptions {
    std::vector<std::string> files;
};

}  // namespace

void AddCheckVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* verb = app.add_subcommand(
        "check",
        "Report what would make a playback go wrong, each finding on a line starting with its file's name. "
        "Exit status 0 when nothing is found, 1 when something is, 2 when a file cannot be read (the others "
        "are still checked).");
    verb->add_option("FILE", options->files, "The .mev files; - reads standard input")->required();
    verb->footer("mevtool check *.mev\nmevtool import steps.txt | mevtool check -");
    verb->callback([options, &context] {
        int status = 0;
        for (const std::string& file : options->files) {
            try {
                status = std::max(status, PrintFindings(InputName(file), ReadMevFile(context, file), context.out));
            } catch (const ToolError& error) {
                context.err << MessageLineOf("check", error) << '\n';
                status = 2;
            }
        }
        context.status = status;
    });
}
