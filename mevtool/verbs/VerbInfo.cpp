/*
 * Prints a summary of the scripts in each given file, followed by the same findings that check
 * prints. For each file, DescribeFile writes a heading with the script count, has SummariseScript
 * measure one script after another for PrintSummary, and ends with PrintFindings. Findings do not
 * affect the value handed back to ForEachMevFile.
 */
#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "mevtool/checks/ScriptFindings.h"
#include "mevtool/checks/ScriptSummary.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/verbs/Verbs.h"

namespace {

struct InfoOptions {
    std::vector<std::string> files;
};

void PrintSummary(std::size_t number, const ScriptSummary& summary, std::ostream& out) {
    out << "script " << number << '\n';
    out << "  events         " << summary.events << '\n';
    // With no events there are no positions or pauses to describe, so the box and pause lines are
    // left out.
    if (summary.events == 0) return;
    out << "  duration       ";
    // Once a time goes back, playback waits there until Esc, so no length in milliseconds is
    // printed.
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
    // Events are numbered from 1, which leaves 0 free to mean that no longest pause was recorded.
    if (summary.longestPauseBefore == 0) {
        out << "none\n";
    } else {
        out << summary.longestPause << " ms, before event " << summary.longestPauseBefore << '\n';
    }
}

void DescribeFile(const std::string& name, const MevFileContents& contents, std::ostream& out) {
    const std::size_t count = contents.scripts.size();
    out << name << ": ";
    if (contents.result == MevLoadResult::Ok) {
        out << count << (count == 1 ? " script\n" : " scripts\n");
    } else {
        // Scripts that were read completely before the data ended are still counted and summarised
        // below.
        out << "the data ends early; " << count << (count == 1 ? " complete script\n" : " complete scripts\n");
    }
    for (std::size_t s = 0; s < count; ++s) PrintSummary(s + 1, SummariseScript(contents.scripts[s]), out);
    // The result is dropped on purpose: the findings are shown here but not judged.
    PrintFindings(name, contents, out);
}

}  // namespace

void AddInfoVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* verb = app.add_subcommand(
        "info",
        "Describe each script of .mev files, then what check reports. Exit status 0 unless a file cannot be "
        "read (2); judging is check's.");
    verb->add_option("FILE", options->files, "The .mev files; - reads standard input")->required();
    verb->footer("mevtool info rec.mev\nmevtool info a.mev b.mev");
    verb->callback([options, &context] {
        const auto describe = [&context](const std::string& name, const MevFileContents& contents) {
            DescribeFile(name, contents, context.out);
            // Zero whatever was found, unlike check, which returns what PrintFindings gives.
            return 0;
        };
        context.status = ForEachMevFile(context, "info", options->files, describe);
    });
}
