/*
 * Registers the import subcommand, which parses another form into scripts and writes them as a
 * .mev file. The reader is looked up by name in ImportForms(), the table that also limits what
 * --format accepts. Reading ends before writing begins.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ImportForms.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct ImportOptions {
    std::string file;
    std::string format;
    OutputTarget output;
};

}  // namespace

void AddImportVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ImportOptions>();
    std::vector<std::string> names;
    for (const ImportForm& form : ImportForms()) names.push_back(form.name);

    CLI::App* verb = app.add_subcommand("import", "Build a .mev file from another form");
    verb->add_option("IN", options->file, "The file to read")->required();
    verb->add_option("--format", options->format, "The form of IN")->required()->check(CLI::IsMember(names));
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, &context] {
        // Declared outside the block so that the scripts outlive the input file, which is closed
        // at the block's end.
        ScriptList scripts;
        {
            // Read whole and closed before anything is written, so a bad line writes nothing.
            InputFile input(options->file);
            for (const ImportForm& form : ImportForms()) {
                if (form.name == options->format) scripts = form.read(input.Source(), options->file);
            }
        }
        WriteMevOutput(options->output, {options->file}, scripts);
        context.status = 0;
    });
}
