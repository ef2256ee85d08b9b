/*
 * Registers the export subcommand. Its callback reads the whole file, narrows it to the chosen
 * scripts and hands them to the entry of ExportForms() whose name equals --format. That same table
 * supplies the names the option accepts, so a new entry there becomes available here without a
 * change.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ExportForms.h"
#include "mevtool/NumberedScripts.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct ExportOptions {
    std::string file;
    std::string format;
    // Stays 0 when --script is not given; real script numbers start at 1.
    std::size_t script = 0;
    OutputTarget output;
};

}  // namespace

void AddExportVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ExportOptions>();
    std::vector<std::string> names;
    for (const ExportForm& form : ExportForms()) names.push_back(form.name);

    CLI::App* verb = app.add_subcommand("export", "Write a .mev file in another form");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    verb->add_option("--format", options->format, "The form to write")->required()->check(CLI::IsMember(names));
    AddScriptOption(*verb, options->script, "Only this script (numbers from 1)");
    AddOutputOptions(*verb, options->output, "the exported scripts");
    verb->callback([options, &context] {
        const ScriptList scripts = ReadCompleteMev(options->file);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, options->script, options->file);
        for (const ExportForm& form : ExportForms()) {
            // The IsMember check has already refused unknown names, so a form matches here.
            if (form.name != options->format) continue;
            WriteOutput(options->output, {options->file},
                        [&form, &chosen](ByteSink& sink) { return form.write(chosen, sink); });
        }
        context.status = 0;
    });
}
