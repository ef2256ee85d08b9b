#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/forms/TextFormat.h"
#include "mevtool/io/NumberedScripts.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct ShowOptions {
    std::string file;
    OptionText script;
    bool keepComplete = false;
};

}  // namespace

void AddShowVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<ShowOptions>();
    CLI::App* verb = app.add_subcommand("show", "Print a .mev file as text, one event per line, on standard output.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddScriptOption(*verb, options->script, "Only this script (numbers from 1)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    verb->footer("mevtool show rec.mev --script 2\nmevtool retime rec.mev --speed 2 | mevtool show -");
    verb->callback([options, &context] {
        const std::size_t number = ScriptNumber(options->script);
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const std::vector<NumberedScript> chosen = SelectScripts(scripts, number, InputName(options->file));
        WriteOutput(context, OutputTarget{}, {}, OutputKind::Text,
                    [&chosen](ByteSink& sink) { return WriteTextForm(chosen, sink); });
    });
}
