/*
 * Changes the positions of events by a scale, an offset or both, leaving their times alone.
 * ParseOffset and ParseScale turn option text into numbers, MoveScripts applies them to a copy of
 * the scripts, and Checked narrows each new coordinate back to 32 bits or reports the script and
 * event. Intermediate values are 64-bit throughout, so only the final position has to fit.
 */
#include <CLI/CLI.hpp>

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>

#include "mevtool/options/OptionNumbers.h"
#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/OutputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/verbs/Verbs.h"

namespace {
// The cap also keeps ScaleCoordinate within 64 bits: a 32-bit coordinate times 1000000 is at most
// about 2.1e15 in size, and doubling that still fits.
constexpr std::int64_t kLargestSide = 1000000;

// "WxH", each side 1..kLargestSide.
bool ReadSize(const std::string& text, std::int64_t& width, std::int64_t& height) {
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) return false;
    const auto w = ReadDecimalWhole(std::string_view(text).substr(0, cross), 1, kLargestSide);
    const auto h = ReadDecimalWhole(std::string_view(text).substr(cross + 1), 1, kLargestSide);
    // Both sides must parse before either output is written, so a refused size leaves width and
    // height as they were.
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

// round(value * to / from), a half away from zero.
std::int64_t ScaleCoordinate(std::int64_t value, std::int64_t from, std::int64_t to) {
    // Division truncates toward zero, so the rounding is done on the magnitude and the sign put
    // back afterwards. With from 2 and to 1, the value 1 gives (2 + 2) / 4 = 1 and -1 gives -1;
    // adding from to the negative product directly would give 0. from must be positive.
    const std::int64_t product = value * to;
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t rounded = (2 * magnitude + from) / (2 * from);
    return product < 0 ? -rounded : rounded;
}

// Script and event are numbers from 1, used for the message alone.
std::int32_t Checked(std::int64_t value, std::size_t script, std::size_t event, const char* axis) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ToolError("script " + std::to_string(script) + ", event " + std::to_string(event) +
                        ": the new " + axis + " " + std::to_string(value) +
                        " is outside the coordinates a .mev file holds");
    }
    return static_cast<std::int32_t>(value);
}
}  // namespace

ScreenOffset ParseOffset(const std::string& text) {
    const std::size_t comma = text.find(',');
    const std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // With no comma, comma is npos and this takes the whole text; dy is then empty, so the text is
    // refused even if it is a number.
    const auto dx = ReadDecimalWhole(std::string_view(text).substr(0, comma), lowest, highest);
    const auto dy = comma == std::string::npos
                        ? std::nullopt
                        : ReadDecimalWhole(std::string_view(text).substr(comma + 1), lowest, highest);
    if (!dx || !dy) {
        throw ToolError("--offset: \"" + text +
                        "\" is not DX,DY, two whole numbers from -2147483648 to 2147483647 such as 100,-50");
    }
    // The casts lose nothing, because ReadDecimalWhole was given the 32-bit limits as its range.
    return ScreenOffset{static_cast<std::int32_t>(*dx), static_cast<std::int32_t>(*dy)};
}

ScreenScale ParseScale(const std::string& text) {
    // The test for npos has to come first in the condition below: colon + 1 would otherwise wrap
    // to 0 and read the whole text as the target size.
    const std::size_t colon = text.find(':');
    ScreenScale scale{};
    if (colon == std::string::npos ||
        !ReadSize(text.substr(0, colon), scale.fromWidth, scale.fromHeight) ||
        !ReadSize(text.substr(colon + 1), scale.toWidth, scale.toHeight)) {
        throw ToolError("--scale: \"" + text +
                        "\" is not WxH:WxH such as 1920x1080:1280x720, each side a whole number of "
                        "pixels from 1 to 1000000");
    }
    return scale;
}

ScriptList MoveScripts(const ScriptList& scripts, const MoveOptions& options) {
    if (options.scale) {
        // MoveOptions can be filled without ParseScale, so the sides are checked again; a from
        // side of 0 would divide by zero in ScaleCoordinate.
        for (std::int64_t side : {options.scale->fromWidth, options.scale->fromHeight,
                                  options.scale->toWidth, options.scale->toHeight}) {
            if (side < 1 || side > kLargestSide) {
                throw ToolError("--scale: each side is from 1 to 1000000 pixels");
            }
        }
    }
    // The work is done on a copy, so an error halfway leaves the caller's list unchanged.
    ScriptList moved = scripts;
    for (std::size_t s = 0; s < moved.size(); ++s) {
        for (std::size_t e = 0; e < moved[s].size(); ++e) {
            MouseEvent& event = moved[s][e];
            std::int64_t x = event.x;
            std::int64_t y = event.y;
            if (options.scale) {
                // Scaling comes first, so the offset counts in pixels of the target screen: x 1920
                // scaled from 1920 to 1280 and shifted by 100 becomes 1380, whereas shifting first
                // would give 1347.
                x = ScaleCoordinate(x, options.scale->fromWidth, options.scale->toWidth);
                y = ScaleCoordinate(y, options.scale->fromHeight, options.scale->toHeight);
            }
            if (options.offset) {
                x += options.offset->dx;
                y += options.offset->dy;
            }
            // Checked after both steps, so an offset may bring back a value that the scale alone
            // pushed out of range.
            event.x = Checked(x, s + 1, e + 1, "x");
            event.y = Checked(y, s + 1, e + 1, "y");
        }
    }
    return moved;
}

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
        // Options are parsed before the file is read, so a malformed one is reported without
        // touching the input.
        if (options->offset.Given()) move.offset = ParseOffset(options->offset.text);
        if (options->scale.Given()) move.scale = ParseScale(options->scale.text);
        if (!move.offset && !move.scale) throw ToolError("give --offset or --scale");
        const ScriptList scripts = ReadScripts(context, options->file, options->keepComplete);
        const ScriptList moved = AboutInput(InputName(options->file), [&] { return MoveScripts(scripts, move); });
        WriteMevOutput(context, options->output, {options->file}, moved);
    });
}
