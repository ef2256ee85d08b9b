#pragma once

#include <ostream>

namespace CLI {
class App;
}

// What every verb shares while it runs.
struct VerbContext {
    std::ostream& out;
    std::ostream& err;
    // The exit status the verb's callback sets: 0 done, 1 found something.
    int status = 0;
};

// One file per verb, each with one entry function: it adds the verb's subcommand and
// options to `app` and a callback that runs it once the command line has been parsed.
// The callback reports trouble by throwing ToolError (exit status 2).
void AddInfoVerb(CLI::App& app, VerbContext& context);
void AddCheckVerb(CLI::App& app, VerbContext& context);
void AddShowVerb(CLI::App& app, VerbContext& context);
void AddExportVerb(CLI::App& app, VerbContext& context);
void AddImportVerb(CLI::App& app, VerbContext& context);
void AddRetimeVerb(CLI::App& app, VerbContext& context);
void AddPickVerb(CLI::App& app, VerbContext& context);
void AddMergeVerb(CLI::App& app, VerbContext& context);
void AddJoinVerb(CLI::App& app, VerbContext& context);
void AddMoveVerb(CLI::App& app, VerbContext& context);
void AddPlotVerb(CLI::App& app, VerbContext& context);
