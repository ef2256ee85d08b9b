/*
 * Chains the scripts of a file into one by keeping their inner pauses and laying the times out
 * anew. JoinScripts first scans the scripts for a time wrap and the total event count, then feeds
 * one pause per event to a TimelineBuilder. The verb reads --pause before the file and writes the
 * joined list last.
 */
#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/timing/ScriptTimeline.h"
#include "mevtool/verbs/Verbs.h"

ScriptList JoinScripts(const ScriptList& scripts, std::uint32_t pause) {
    bool mayWrap = false;
    std::size_t total = 0;
    for (const MouseScript& script : scripts) {
        // One wrapped input script is enough to let the joined times wrap; otherwise passing the
        // range is an error.
        mayWrap = mayWrap || CrossesTimeWrap(script);
        total += script.size();
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw ToolError("the joined script would hold more events than a .mev file can count");
    }

    MouseScript joined;
    joined.reserve(total);
    // Empty until the first event turns up, since that event's own time is the start; leading
    // empty scripts are thereby skipped.
    std::optional<TimelineBuilder> times;
    for (const MouseScript& script : scripts) {
        for (std::size_t i = 0; i < script.size(); ++i) {
            MouseEvent event = script[i];
            if (!times) {
                times.emplace(event.time, mayWrap, "the joined script");
            } else {
                // The first event of a later script takes the given pause, the others keep theirs:
                // times 0, 100 and 500, 700 joined with pause 50 become 0, 100, 150, 350. An empty
                // script adds neither an event nor a pause.
                event.time = times->Next(i == 0 ? pause : PauseBefore(script, i), joined.size() + 1);
            }
            joined.push_back(event);
        }
    }
    // The list holds exactly one script, even when the input had no events or no scripts at all.
    return ScriptList{joined};
}

namespace {

struct JoinOptions {
    std::string file;
    OptionText pause;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddJoinVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<JoinOptions>();
    CLI::App* verb = app.add_subcommand("join", "Chain all scripts of a file into one script.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddNumberOption(*verb, options->pause, "--pause", "MS", "MS from the end of each script to the start of the next (0)");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool join rec.mev --pause 1000 -o one.mev");
    verb->callback([options, &context] {
        const std::uint32_t pause = PauseOption(options->pause).value_or(0);
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const ScriptList joined = AboutInput(InputName(options->file), [&] { return JoinScripts(scripts, pause); });
        WriteMevOutput(context, options->output, {options->file}, joined);
    });
}
