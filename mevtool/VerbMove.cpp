/*
 * Registers the move subcommand, which shifts or scales the positions in a file. The callback
 * turns the option texts into a MoveOptions, then reads, transforms and writes. Options are parsed
 * before the file is read, so a missing option is reported without touching the file.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "mevtool/MoveScripts.h"
#include "mevtool/ToolError.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/Verbs.h"

namespace {

struct MoveVerbOptions {
    std::string file;
    std::string offset;
    std::string scale;
    OutputTarget output;
};

}  // namespace

void AddMoveVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<MoveVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "move", "Shift the positions of every script, or scale them to another screen (the scale first)");
    verb->add_option("FILE", options->file, "The .mev file")->required();
    CLI::Option* offset = verb->add_option("--offset", options->offset, "DX,DY in pixels, e.g. -1920,0");
    CLI::Option* scale = verb->add_option("--scale", options->scale,
                                          "WxH:WxH from one screen size to another, e.g. 1920x1080:1280x720");
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->callback([options, offset, scale, &context] {
        MoveOptions move;
        // count() tells an option that was given from one that was not, and only a given one fills
        // its part of move.
        if (offset->count() > 0) move.offset = ParseOffset(options->offset);
        if (scale->count() > 0) move.scale = ParseScale(options->scale);
        if (!move.offset && !move.scale) throw ToolError("move: give --offset or --scale");
        const ScriptList scripts = ReadCompleteMev(options->file);
        ScriptList moved;
        try {
            moved = MoveScripts(scripts, move);
        } catch (const ToolError& error) {
            // MoveScripts knows only the scripts, so the file name is added to its message here.
            throw ToolError(options->file + ": " + error.what());
        }
        WriteMevOutput(options->output, {options->file}, moved);
        context.status = 0;
    });
}
