/*
 * Writes scripts of a .mev file through one of the available forms. The callback settles the form
 * and the script number first, then reads the input, narrows it to the chosen scripts and lets the
 * form write them into the sink that WriteOutput provides. An error from that writing passes
 * through AboutInput together with the input's name.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ToolError.h"
#include "mevtool/forms/Forms.h"
#include "mevtool/io/NumberedScripts.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct ExportOptions {
    std::string file;
    std::string format;
    OptionText script;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddExportVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* verb = app.add_subcommand(
        "export", "Write a .mev file in another form: text, CSV, JSON, or an xdotool command file of one script.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddFormatOption(*verb, options->format, FormUse::Write, "OUT");
    AddScriptOption(*verb, options->script, "Only this script (numbers from 1)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the exported scripts");
    verb->footer("mevtool export rec.mev -o rec.csv\nmevtool export rec.mev --format json --script 2 | jq .");
    verb->callback([options, &context] {
        // "-" stands for standard output, so ChooseForm gets a path to judge in either case.
        const std::string outputPath = WritesStandardOutput(context, options->output) ? "-" : options->output.path;
        // Chosen before ReadScripts, so a form that cannot be settled stops the verb before the
        // input is read.
        const Form& form = ChooseForm(options->format, outputPath, FormUse::Write);
        const std::size_t number = ScriptNumber(options->script);
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, number, InputName(options->file));
        // The kind follows the form, not the output path's name.
        const OutputKind kind = form.executable ? OutputKind::Executable : OutputKind::Text;
        const std::string input = InputName(options->file);
        WriteOutput(context, options->output, {options->file}, kind, [&form, &chosen, &input](ByteSink& sink) {
            // A list the form cannot hold: about the input.
            return AboutInput(input, [&] { return form.write(chosen, sink); });
        });
    });
}
