#pragma once

#include <ostream>
#include <string>

#include "mevtool/MevTool.h"

namespace CLI {
class App;
}
class ToolError;

// How `error` is shown on standard error by `verb`: "mevtool check: a.mev: ...".
std::string MessageLineOf(const std::string& verb, const ToolError& error);

// What every verb shares while it runs.
struct VerbContext {
    StandardStreams& streams;
    std::ostream& out;
    std::ostream& err;
    // The exit status the verb's callback sets: 0 done, 1 found something, 2 when a file
    // could not be read but the verb went on with the others (check and info).
    int status = 0;
    // Standard input has been read for one argument already: a second "-" would get nothing.
    bool inputTaken = false;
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
void AddPlayVerb(CLI::App& app, VerbContext& context);
