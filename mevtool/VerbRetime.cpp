/*
 * Registers the retime subcommand, which changes the speed of a file's scripts and limits their
 * pauses. The callback copies only the options actually given into a RetimeOptions, refuses an
 * empty set, then reads, retimes and writes. The order of speed and bounds is left to Retime.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>

#include "mevtool/Retime.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct RetimeVerbOptions {
    std::string file;
    std::string speed;
    // 0 is also a value the user may give, so these two fields alone cannot show whether their
    // options were used.
    std::uint32_t maxPause = 0;
    std::uint32_t minPause = 0;
    OutputTarget output;
};

}  // namespace

void AddRetimeVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<RetimeVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "retime", "Change the speed of every script and bound its pauses (the speed first, then the bounds)");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    CLI::Option* speed = verb->add_option(
        "--speed", options->speed, "F from 0.1 to 100: each time t becomes t0 + round((t - t0) / F)");
    CLI::Option* maxPause = verb->add_option("--max-pause", options->maxPause, "Shorten every longer pause to MS")
                                ->check(CLI::Range(std::uint32_t{0}, std::uint32_t{2147483647}));
    CLI::Option* minPause = verb->add_option("--min-pause", options->minPause, "Lengthen every shorter pause to MS")
                                ->check(CLI::Range(std::uint32_t{0}, std::uint32_t{2147483647}));
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, speed, maxPause, minPause, &context] {
        RetimeOptions retime;
        if (speed->count() > 0) retime.speed = ParseSpeed(options->speed);
        // Presence is judged by count() and not by the value: --max-pause 0 is a real request,
        // while leaving the option out sets no bound.
        if (maxPause->count() > 0) retime.maxPause = options->maxPause;
        if (minPause->count() > 0) retime.minPause = options->minPause;
        if (!retime.speed && !retime.maxPause && !retime.minPause) {
            throw ToolError("retime: give --speed, --max-pause or --min-pause");
        }
        const ScriptList scripts = ReadCompleteMev(options->file);
        ScriptList result;
        try {
            result = Retime(scripts, retime);
        } catch (const ToolError& error) {
            // Retime works on scripts alone, so the file name is added to its message here.
            throw ToolError(options->file + ": " + error.what());
        }
        WriteMevOutput(options->output, {options->file}, result);
        context.status = 0;
    });
}
