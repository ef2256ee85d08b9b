/*
 * Registers the info subcommand, which prints a header line, a summary of each script and then the
 * findings. The exit status comes from PrintFindings alone. A file whose data ends early is still
 * described, as far as its complete scripts go.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/ScriptFindings.h"
#include "mevtool/ScriptSummary.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct InfoOptions {
    std::string file;
};

void PrintSummary(std::size_t number, const ScriptSummary& summary, std::ostream& out) {
    out << "script " << number << '\n';
    out << "  events         " << summary.events << '\n';
    // Without events there is no position, duration or pause to report, so the block ends after
    // the count.
    if (summary.events == 0) return;
    out << "  duration       ";
    // A time that goes back makes playback wait for Esc, so no number of ms would be true.
    if (summary.waitsUntilEsc) {
        out << "until Esc (a time goes back)\n";
    } else {
        out << summary.duration << " ms\n";
    }
    out << "  moves          " << summary.moves << '\n';
    out << "  left clicks    " << summary.leftClicks << '\n';
    out << "  right clicks   " << summary.rightClicks << '\n';
    out << "  bounding box   x " << summary.minX << " to " << summary.maxX << ", y " << summary.minY << " to "
        << summary.maxY << '\n';
    out << "  longest pause  ";
    // 0 means no pause was found; otherwise this is the number of the event that follows the
    // pause.
    if (summary.longestPauseBefore == 0) {
        out << "none\n";
    } else {
        out << summary.longestPause << " ms, before event " << summary.longestPauseBefore << '\n';
    }
}

}  // namespace

void AddInfoVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* verb = app.add_subcommand(
        "info", "Describe each script of a .mev file, then what check reports; exit status 1 when it reports something");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    verb->callback([options, &context] {
        const MevFileContents contents = ReadMevFile(options->file);
        const std::size_t count = contents.scripts.size();
        context.out << options->file << ": ";
        if (contents.result == MevLoadResult::Ok) {
            context.out << count << (count == 1 ? " script\n" : " scripts\n");
        } else {
            context.out << "the data ends early; " << count << (count == 1 ? " complete script\n" : " complete scripts\n");
        }
        // Scripts are numbered from 1 for the user, so index 0 prints as script 1.
        for (std::size_t s = 0; s < count; ++s) PrintSummary(s + 1, SummariseScript(contents.scripts[s]), context.out);
        context.status = PrintFindings(options->file, contents, context.out);
    });
}
