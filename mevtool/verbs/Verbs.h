#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mevtool/MevTool.h"
#include "model/MouseEvent.h"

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
void AddRecordVerb(CLI::App& app, VerbContext& context);

// The work of the verbs that no other verb shares, in the verb's own file; declared here for
// their tests. Trouble is a ToolError.

// merge: the scripts of every list, one list after another, each in its own order.
ScriptList MergeLists(const std::vector<ScriptList>& lists);

// pick: a list of script numbers counted from 1: items separated by commas, each a number or
// a range "A-B". A range may run downwards ("4-2" is 4,3,2), and a number may come more than
// once, so a script can be repeated. Spaces around items are allowed. Returns the 0-based
// indices in the order given; a malformed list or a number outside 1..scriptCount is a
// ToolError saying which item is wrong.
std::vector<std::size_t> ParseScriptNumbers(const std::string& list, std::size_t scriptCount);

// pick: the scripts `list` names, in its order.
ScriptList PickScripts(const ScriptList& scripts, const std::string& list);

// join: all scripts chained into one, in their order: each next script's first event comes
// `pause` ms (at most 2147483647, as --pause reads it) after the previous script's last
// event, and the pauses inside each script stay as they were, a time below its
// predecessor's included. Empty scripts add nothing; the result always holds exactly one
// script, empty when no script had events. A time that would leave the 32-bit range is a
// ToolError.
ScriptList JoinScripts(const ScriptList& scripts, std::uint32_t pause);

// move: where the events go.
struct ScreenOffset {
    std::int32_t dx;
    std::int32_t dy;
};

// From one screen size to another, each side from 1 to 1000000 pixels.
struct ScreenScale {
    std::int64_t fromWidth;
    std::int64_t fromHeight;
    std::int64_t toWidth;
    std::int64_t toHeight;
};

// "DX,DY", each a whole number that may be negative: "-1920,0".
ScreenOffset ParseOffset(const std::string& text);
// "WxH:WxH": "1920x1080:1280x720".
ScreenScale ParseScale(const std::string& text);

struct MoveOptions {
    std::optional<ScreenOffset> offset;
    std::optional<ScreenScale> scale;
};

// move: every event of every script, whatever its action. The scale comes first and the
// offset after it, so the offset is in the new screen's pixels. Scaling rounds to the
// nearest pixel, a half away from zero, so a position and its mirror image across 0 stay
// mirrored. A coordinate that would leave the 32-bit range is a ToolError.
ScriptList MoveScripts(const ScriptList& scripts, const MoveOptions& options);

// plot: an SVG picture of one script, for a browser: above, the cursor's path in screen
// pixels (y down, as on the screen) with each press and release marked, a legend and axes;
// below, a timeline of the pauses, one stem per event at its time since the first event, as
// tall as the pause before it. `title` heads the picture. Times are read as playback reads
// them; a time below its predecessor's (playback would wait until Esc) is drawn as a red line.
std::string PlotSvg(const MouseScript& script, const std::string& title);
