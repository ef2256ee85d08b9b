#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>

#include "mevtool/options/OptionNumbers.h"
#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/timing/Retime.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct RetimeVerbOptions {
    std::string file;
    OptionText speed;
    OptionText maxPause;
    OptionText minPause;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddRetimeVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<RetimeVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "retime", "Change the speed of every script and bound its pauses: the speed first, then the bounds.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddNumberOption(*verb, options->speed, "--speed", "F",
                    "From 0.1 to 100: each time t becomes t0 + round((t - t0) / F), t0 the script's first");
    AddNumberOption(*verb, options->maxPause, "--max-pause", "MS", "Shorten every longer pause to MS");
    AddNumberOption(*verb, options->minPause, "--min-pause", "MS", "Lengthen every shorter pause to MS");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool retime rec.mev --speed 2 -o fast.mev\nmevtool retime rec.mev --max-pause 500 -o brisk.mev");
    verb->callback([options, &context] {
        RetimeOptions retime;
        if (options->speed.Given()) retime.speed = ParseSpeed(options->speed.text);
        retime.maxPause = PauseOption(options->maxPause);
        retime.minPause = PauseOption(options->minPause);
        if (!retime.speed && !retime.maxPause && !retime.minPause) {
            throw ToolError("give --speed, --max-pause or --min-pause");
        }
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const ScriptList result = AboutInput(InputName(options->file), [&] { return Retime(scripts, retime); });
        WriteMevOutput(context, options->output, {options->file}, result);
    });
}
