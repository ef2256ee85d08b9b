#include "mevtool/MevTool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <new>

#include "mevtool/HelpText.h"
#include "mevtool/ToolError.h"
#include "mevtool/verbs/Verbs.h"

#ifndef MEVTOOL_VERSION
#error "MEVTOOL_VERSION is the project's version, given by the build"
#endif

namespace {

CLI::App* FindVerb(CLI::App& app, const std::string& name) {
    for (CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (verb->get_name() == name) return verb;
    }
    return nullptr;
}

std::vector<std::string> VerbNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(verb->get_name());
    }
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// "WORD is not a verb", with the nearest verb or the list of them.
std::string NotAVerb(const CLI::App& app, const std::string& word) {
    const std::vector<std::string> names = VerbNames(app);
    const std::string nearest = NearestName(word, names);
    if (!nearest.empty()) return word + " is not a verb; did you mean " + nearest + "?";
    return word + " is not a verb; the verbs are " + Listed(names);
}

// The arguments that name options, as a verb knows them: "--script", "-o".
struct KnownOption {
    std::string name;
    bool takesValue;
};

std::vector<KnownOption> KnownOptions(const CLI::App& verb) {
    std::vector<KnownOption> known;
    for (const CLI::Option* option : verb.get_options()) {
        const bool takesValue = option->get_type_size() != 0;
        for (const std::string& name : option->get_snames()) known.push_back({"-" + name, takesValue});
        for (const std::string& name : option->get_lnames()) known.push_back({"--" + name, takesValue});
    }
    return known;
}

// Why the library found arguments it did not expect: the first unknown option, with the
// nearest one the verb has, or else the first argument left over.
std::string UnexpectedArguments(const CLI::App& verb, const std::vector<std::string>& arguments) {
    const std::vector<KnownOption> known = KnownOptions(verb);
    std::vector<std::string> longNames;
    for (const KnownOption& option : known) {
        if (option.name.size() > 2) longNames.push_back(option.name.substr(2));
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") break;
        if (argument.size() < 2 || argument[0] != '-') continue;
        const std::string name = argument.substr(0, argument.find('='));
        const auto match = std::find_if(known.begin(), known.end(),
                                        [&name](const KnownOption& option) { return option.name == name; });
        if (match != known.end()) {
            if (match->takesValue && name == argument) ++i;
            continue;
        }
        const std::size_t letters = name.find_first_not_of('-');
        const std::string nearest =
            letters == std::string::npos ? std::string() : NearestName(name.substr(letters), longNames);
        if (!nearest.empty()) return "unknown option " + name + "; did you mean --" + nearest + "?";
        return "unknown option " + name + " (mevtool help " + verb.get_name() + " lists the options)";
    }
    std::string takes;
    for (const CLI::Option* option : verb.get_options()) {
        if (option->get_positional()) takes += " " + option->get_name();
    }
    return "too many arguments; it takes" + takes + " and options (mevtool help " + verb.get_name() +
           " shows the usage)";
}

std::string ParseErrorText(const CLI::App& verb, const CLI::ParseError& error,
                           const std::vector<std::string>& arguments) {
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) return UnexpectedArguments(verb, arguments);
    // The library's "--script: 1 required N missing"
    const std::string what = error.what();
    const std::size_t colon = what.find(": ");
    const std::size_t required = what.find(" required ");
    const std::string ending = " missing";
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos &&
        required != std::string::npos && what.size() > ending.size() &&
        what.compare(what.size() - ending.size(), ending.size(), ending) == 0) {
        const std::size_t valueStart = required + 10;
        const std::string value = what.substr(valueStart, what.size() - ending.size() - valueStart);
        return what.substr(0, colon) + " needs a value" + (value.empty() ? "" : ", " + value);
    }
    return what + " (mevtool help " + verb.get_name() + " shows the usage)";
}

// The line a message is shown as: "FILE:LINE:COL: text" as it is, else "mevtool VERB: ".
std::string MessageLine(const std::string& verb, const ToolError& error) {
    if (error.IsPlaced()) return error.what();
    std::string line = verb.empty() ? "mevtool: " : "mevtool " + verb + ": ";
    if (!error.File().empty()) line += error.File() + ": ";
    return line + error.what();
}

void AddVerbs(CLI::App& app, VerbContext& context) {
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
    AddPlayVerb(app, context);
    AddRecordVerb(app, context);
    for (CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        verb->set_help_flag("-h,--help", "Show this help");
    }
}

const char kDescription[] =
    "Reads, checks, reshapes, plays and records the .mev files of Pelagon. A file named - is standard input or "
    "output. Without -o, a verb writes to standard output (a .mev only when that is not a terminal). "
    "--format may be left out where a file's extension names the form. Exit status: 0 done, 1 when check "
    "found something, a play was stopped or a recording ended by a signal, 2 for bad usage, unreadable input or a failed write.";

const char kExamples[] =
    "mevtool check *.mev\n"
    "mevtool export rec.mev -o rec.csv\n"
    "mevtool retime rec.mev --speed 2 | mevtool show -";

int Run(const std::vector<std::string>& utf8Args, StandardStreams& streams, VerbContext& context) {
    CLI::App app(kDescription, "mevtool");
    // Options start with '-' on every system, so a path such as /tmp/a.mev is never
    // taken for an option on Windows.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.footer(kExamples);
    AddVerbs(app, context);

    if (utf8Args.empty()) {
        streams.err << "mevtool: give a verb: " << Listed(VerbNames(app)) << " (mevtool help explains them)\n";
        return 2;
    }
    const std::string& first = utf8Args.front();
    if (first == "--version") {
        streams.out << "mevtool " << MEVTOOL_VERSION << '\n';
        return 0;
    }
    if (first == "help" || first == "--help" || first == "-h") {
        if (utf8Args.size() == 1 || first != "help") {
            streams.out << ProgramHelp(app);
            return 0;
        }
        const CLI::App* verb = FindVerb(app, utf8Args[1]);
        if (verb == nullptr || utf8Args.size() > 2) {
            streams.err << "mevtool help: "
                        << (verb == nullptr ? NotAVerb(app, utf8Args[1]) : "give one verb") << '\n';
            return 2;
        }
        streams.out << VerbHelp(*verb);
        return 0;
    }
    CLI::App* verb = FindVerb(app, first);
    if (verb == nullptr) {
        streams.err << "mevtool: "
                    << (first[0] == '-' ? "unknown option " + first + " (mevtool help lists the verbs)"
                                        : NotAVerb(app, first))
                    << '\n';
        return 2;
    }

    std::vector<const char*> argv;
    argv.push_back("mevtool");
    for (const std::string& argument : utf8Args) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        streams.out << VerbHelp(*verb);
        return 0;
    } catch (const CLI::ParseError& error) {
        streams.err << "mevtool " << first << ": " << ParseErrorText(*verb, error, utf8Args) << '\n';
        return 2;
    } catch (const ToolError& error) {
        streams.err << MessageLine(first, error) << '\n';
        return 2;
    }
    return context.status;
}

}  // namespace

std::string MessageLineOf(const std::string& verb, const ToolError& error) { return MessageLine(verb, error); }

int RunMevTool(const std::vector<std::string>& utf8Args, StandardStreams& streams) {
    VerbContext context{streams, streams.out, streams.err};
    // The verb that messages name; none for the program's own options.
    const std::string verb = utf8Args.empty() || utf8Args.front().rfind('-', 0) == 0 ? std::string() : utf8Args.front();
    int status = 2;
    bool outputFailed = false;
    try {
        status = Run(utf8Args, streams, context);
        outputFailed = !streams.out.flush();
    } catch (const StandardOutputFailed&) {
        outputFailed = true;
    } catch (const std::bad_alloc&) {
        streams.err << MessageLine(verb, ToolError("not enough memory")) << '\n';
        return 2;
    } catch (const std::exception& error) {
        // A fault of the program's own, still reported the way every failure is.
        streams.err << MessageLine(verb, ToolError(std::string("unexpected failure: ") + error.what())) << '\n';
        return 2;
    }
    if (!outputFailed) return status;
    // A reader that has gone (`| head`) wanted no more; anything else is a failed write.
    const OutputFailure failure = streams.outFailure ? streams.outFailure() : OutputFailure{};
    if (!failure.readerGone) {
        const std::string reason = failure.reason.empty() ? "write error" : failure.reason;
        streams.err << MessageLine(verb, ToolError("standard output", "cannot write: " + reason)) << '\n';
    }
    return 2;
}

int RunMevTool(const std::vector<std::string>& utf8Args, std::ostream& out, std::ostream& err) {
    StandardStreams streams{nullptr, out, err, false, nullptr, nullptr, false, nullptr, nullptr};
    return RunMevTool(utf8Args, streams);
}
