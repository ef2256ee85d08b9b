#include "mevtool/MevTool.h"

#include <CLI/CLI.hpp>

#include <new>

#include "mevtool/ToolError.h"
#include "mevtool/Verbs.h"

int RunMevTool(const std::vector<std::string>& utf8Args, std::ostream& out, std::ostream& err) {
    CLI::App app("Reads, checks and reshapes the .mev files of Pelagon.", "mevtool");
    // Options start with '-' on every system, so a path such as /tmp/a.mev is never
    // taken for an option on Windows.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    VerbContext context{out, err};
    // The order of the help's list of verbs.
    AddInfoVerb(app, context);
    AddCheckVerb(app, context);
    AddShowVerb(app, context);
    AddExportVerb(app, context);
    AddImportVerb(app, context);
    AddRetimeVerb(app, context);
    AddPickVerb(app, context);
    AddMergeVerb(app, context);
    AddJoinVerb(app, context);
    AddMoveVerb(app, context);
    AddPlotVerb(app, context);

    // CLI11 would only say that a verb is required; name the word and the verbs instead.
    if (!utf8Args.empty() && !utf8Args.front().empty() && utf8Args.front().front() != '-') {
        std::string verbs;
        bool known = false;
        for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
            known = known || verb->get_name() == utf8Args.front();
            verbs += (verbs.empty() ? "" : ", ") + verb->get_name();
        }
        if (!known) {
            err << utf8Args.front() << " is not a verb of mevtool; the verbs are " << verbs
                << "\nRun with --help for more information.\n";
            return 2;
        }
    }

    std::vector<const char*> argv;
    argv.push_back("mevtool");
    for (const std::string& argument : utf8Args) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // --help is a parse "error" with status 0; CLI11 prints the help or its message.
        const int status = app.exit(error, out, err);
        return status == 0 ? 0 : 2;
    } catch (const ToolError& error) {
        err << error.what() << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        err << "mevtool: not enough memory\n";
        return 2;
    }
    return context.status;
}
