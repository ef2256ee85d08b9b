/*
 * Registers the import verb, which builds a .mev file from one of the ImportForms. The callback
 * chooses the form by --format or the input's extension, lets that form parse the whole input into
 * scripts, and hands them to WriteMevOutput. Parsing and writing are kept in separate steps that
 * share only the script list.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ImportForms.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct ImportOptions {
    std::string file;
    std::string format;
    OutputTarget output;
};

const std::vector<ExtensionForm> kExtensions = {
    {".txt", "text"}, {".csv", "csv"}, {".json", "json"}, {".xns", "xns"}};

}  // namespace

void AddImportVerb(CLI::App& app, VerbContext& context) {
    // The callback holds a copy of this pointer, since parsing fills the fields and runs it after
    // this function has returned.
    auto options = std::make_shared<ImportOptions>();
    std::vector<std::string> names;
    for (const ImportForm& form : ImportForms()) names.push_back(form.name);

    CLI::App* verb = app.add_subcommand(
        "import", "Build a .mev file from the text, CSV or JSON form, or from a cnee recording (xns).");
    verb->add_option("IN", options->file, "The file to read; - reads standard input")->required();
    verb->add_option("--format", options->format,
                     "text, csv, json or xns; without it, from IN's extension: .txt, .csv, .json, .xns")
        ->type_name("FORM");
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool import steps.txt -o steps.mev\nmevtool show rec.mev | mevtool import - --format text -o copy.mev");
    verb->callback([options, names, &context] {
        const std::string formName = ChooseForm(options->format, options->file, kExtensions, names, "the input");
        // Declared outside the block so the scripts outlive the input, whose destructor closes the
        // file at the closing brace.
        ScriptList scripts;
        {
            // Read whole and closed before anything is written, so a bad line writes nothing.
            InputFile input(context, options->file);
            for (const ImportForm& form : ImportForms()) {
                if (form.name != formName) continue;
                try {
                    scripts = form.read(input.Source(), input.Name());
                } catch (const ToolError& error) {
                    // The forms place their messages in the file themselves.
                    if (!error.File().empty() || error.IsPlaced()) throw;
                    // Marking the message as placed makes MessageLine print it as it stands:
                    // "steps.txt:3:5: text" gets no "mevtool import: " in front.
                    throw ToolError::Placed(error.what());
                }
            }
        }
        WriteMevOutput(context, options->output, {options->file}, scripts);
        context.status = 0;
    });
}
