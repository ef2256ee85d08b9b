/*
 * Turns a file in one of the readable forms into scripts and writes them as a .mev file. The
 * callback picks the form, parses the input inside a block of its own, and reaches WriteMevOutput
 * only when that block ended without an error.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ToolError.h"
#include "mevtool/forms/Forms.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct ImportOptions {
    std::string file;
    std::string format;
    OutputTarget output;
};

}  // namespace

void AddImportVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ImportOptions>();
    CLI::App* verb = app.add_subcommand(
        "import", "Build a .mev file from the text, CSV or JSON form, or from a cnee recording (xns).");
    verb->add_option("IN", options->file, "The file to read; - reads standard input")->required();
    AddFormatOption(*verb, options->format, FormUse::Read, "IN");
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool import steps.txt -o steps.mev\nmevtool show rec.mev | mevtool import - --format text -o copy.mev");
    verb->callback([options, &context] {
        const Form& form = ChooseForm(options->format, options->file, FormUse::Read);
        // Declared outside the block because the scripts must survive the InputFile, which is
        // destroyed at the block's end.
        ScriptList scripts;
        {
            // Read whole and closed before anything is written, so a bad line writes nothing.
            InputFile input(context, options->file);
            try {
                scripts = form.read(input.Source(), input.Name());
            } catch (const ToolError& error) {
                // The forms place their messages in the file themselves.
                if (!error.File().empty() || error.IsPlaced()) throw;
                // Reached by an error that carries neither a file nor a place; its text is kept
                // and it is thrown again as placed.
                throw ToolError::Placed(error.what());
            }
        }
        WriteMevOutput(context, options->output, {options->file}, scripts);
    });
}
