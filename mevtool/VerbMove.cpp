/*
 * Registers the move verb, which shifts or scales the positions in a file's scripts. The callback
 * turns the option texts into a MoveOptions before it reads the input, so a malformed offset or
 * scale is reported first. MoveScripts then returns a new list, and that list is what gets
 * written.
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
    OptionText offset;
    OptionText scale;
    bool keepComplete = false;
    OutputTarget output;
};

}  // namespace

void AddMoveVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<MoveVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "move", "Shift the positions of every script, or scale them to another screen (the scale first).");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddNumberOption(*verb, options->offset, "--offset", "DX,DY", "Shift by DX,DY pixels, e.g. -1920,0");
    AddNumberOption(*verb, options->scale, "--scale", "WxH:WxH",
                    "From one screen size to another, e.g. 1920x1080:1280x720");
    AddKeepCompleteOption(*verb, options->keepComplete);
    AddOutputOptions(*verb, options->output, "the new .mev file");
    verb->footer("mevtool move rec.mev --offset -1920,0 -o left.mev\n"
                 "mevtool move rec.mev --scale 1920x1080:1280x720 -o small.mev");
    verb->callback([options, &context] {
        MoveOptions move;
        // An option that was not given leaves its optional empty, which differs from a given
        // "0,0": that one passes the check below and changes no position.
        if (options->offset.Given()) move.offset = ParseOffset(options->offset.text);
        if (options->scale.Given()) move.scale = ParseScale(options->scale.text);
        // One of the two is enough. With both, as in 1920x1080:1280x720 and 10,0, an x of 960 is
        // scaled to 640 and then shifted to 650.
        if (!move.offset && !move.scale) throw ToolError("give --offset or --scale");
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        ScriptList moved;
        try {
            moved = MoveScripts(scripts, move);
        } catch (const ToolError& error) {
            // A coordinate pushed out of the 32-bit range ends here, and the input's name is
            // added.
            throw ToolError(InputName(options->file), error.what());
        }
        WriteMevOutput(context, options->output, {options->file}, moved);
        context.status = 0;
    });
}
