/*
 * Registers the plot verb, which draws one script of a file as an SVG picture. The callback
 * settles the script number, reads the scripts, selects the one asked for and passes its events
 * with a title to PlotSvg. The picture is complete as a string before WriteTextOutput opens the
 * way to the output.
 */
#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "mevtool/NumberedScripts.h"
#include "mevtool/PlotSvg.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct PlotOptions {
    std::string file;
    OptionText script;
    bool keepComplete = false;
    OutputTarget output;
};

// The file's name without its folders, for the picture's title.
std::string BaseName(const std::string& path) {
    // Either slash ends a folder, so "takes\day/rec.mev" gives "rec.mev"; a path with neither is
    // returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void AddPlotVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<PlotOptions>();
    CLI::App* verb = app.add_subcommand("plot", "Draw one script's path and pauses as an SVG picture.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddScriptOption(*verb, options->script, "The script to draw (numbers from 1; 1 when not given)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the SVG picture");
    verb->footer("mevtool plot rec.mev --script 2 -o rec.svg");
    verb->callback([options, &context] {
        const std::size_t given = ScriptNumber(options->script);
        // 0 stands for an option not given. It is replaced here because the picture and its title
        // need one definite script.
        const std::size_t number = given == 0 ? 1 : given;
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, number, InputName(options->file));
        const std::string title = "Script " + std::to_string(number) + " of " + BaseName(InputName(options->file));
        // front() needs at least one selected script, so SelectScripts has to come first with a
        // number that is not 0.
        WriteTextOutput(context, options->output, {options->file}, PlotSvg(*chosen.front().events, title));
        context.status = 0;
    });
}
