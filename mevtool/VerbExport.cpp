/*
 * Registers the export verb and, once its arguments are parsed, writes the scripts of a .mev file
 * in one of the ExportForms. The callback settles the form and the script number first, so a
 * failure there comes before any input is read. The scripts are then read, narrowed to the chosen
 * ones and passed to the matching form's writer inside WriteOutput. The status becomes 0 only when
 * nothing on that path has thrown.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ExportForms.h"
#include "mevtool/NumberedScripts.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct ExportOptions {
    std::string file;
    std::string format;
    OptionText script;
    bool keepComplete = false;
    OutputTarget output;
};

const std::vector<ExtensionForm> kExtensions = {
    {".txt", "text"}, {".csv", "csv"}, {".json", "json"}, {".sh", "xdotool"}};

}  // namespace

void AddExportVerb(CLI::App& app, VerbContext& context) {
    // Shared because CLI11 fills these fields and runs the callback after this function has
    // returned; the callback's copy keeps them alive until then.
    auto options = std::make_shared<ExportOptions>();
    std::vector<std::string> names;
    for (const ExportForm& form : ExportForms()) names.push_back(form.name);

    CLI::App* verb = app.add_subcommand(
        "export", "Write a .mev file in another form: text, CSV, JSON, or an xdotool command file of one script.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    verb->add_option("--format", options->format,
                     "text, csv, json or xdotool; without it, from OUT's extension: .txt, .csv, .json, .sh")
        ->type_name("FORM");
    AddScriptOption(*verb, options->script, "Only this script (numbers from 1)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the exported scripts");
    verb->footer("mevtool export rec.mev -o rec.csv\nmevtool export rec.mev --format json --script 2 | jq .");
    verb->callback([options, names, &context] {
        // Standard output is passed on as "-", which has no extension to choose a form by, while
        // "rec.csv" leads to csv through kExtensions.
        const std::string outputPath = WritesStandardOutput(context, options->output) ? "-" : options->output.path;
        const std::string formName = ChooseForm(options->format, outputPath, kExtensions, names, "the output");
        const std::size_t number = ScriptNumber(options->script);
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, number, InputName(options->file));
        for (const ExportForm& form : ExportForms()) {
            if (form.name != formName) continue;
            // The xdotool form's first line is "#!", so its file is made one a user can run.
            const OutputKind kind = form.name == "xdotool" ? OutputKind::Executable : OutputKind::Text;
            const std::string input = InputName(options->file);
            WriteOutput(context, options->output, {options->file}, kind, [&form, &chosen, &input](ByteSink& sink) {
                try {
                    // Two ways to fail: false means the sink did not take the bytes, a ToolError
                    // means the scripts do not fit the form.
                    return form.write(chosen, sink);
                } catch (const ToolError& error) {
                    // A list the form cannot hold: about the input.
                    if (!error.File().empty()) throw;
                    // Named here, inside the write, so the message points at the file read and not
                    // at the one being written.
                    throw ToolError(input, error.what());
                }
            });
        }
        context.status = 0;
    });
}
