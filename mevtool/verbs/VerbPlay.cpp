/*
 * Plays scripts from a .mev file through a PlaySession, with optional retiming, repeats and a
 * countdown. The callback parses options, reads the file, fixes a PlayPlan, retimes, and refuses a
 * repeat that takes no time, all before a session is opened. PlayScripts then does the playing and
 * updates a PlayProgress, which the text function reads from the progress line's thread. A play
 * stopped during the countdown or later ends with status 1.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "mevtool/options/OptionNumbers.h"
#include "mevtool/ToolError.h"
#include "mevtool/checks/ScriptSummary.h"
#include "mevtool/io/NumberedScripts.h"
#include "mevtool/io/ProgressLine.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/play/PlayScripts.h"
#include "mevtool/play/PlaySession.h"
#include "mevtool/system/WaylandNote.h"
#include "mevtool/timing/Retime.h"
#include "mevtool/verbs/Verbs.h"
#include "player/RandomIndex.h"

namespace {

// Numbers are kept as the text given and converted in the callback, which also lets
// RefuseRepeatWithoutPause quote them exactly as typed.
struct PlayVerbOptions {
    std::string file;
    OptionText script;
    bool random = false;
    OptionText repeat;
    bool loop = false;
    OptionText speed;
    OptionText maxPause;
    OptionText delay;
    bool quiet = false;
    bool keepComplete = false;
};

constexpr std::int64_t kMostPasses = 4294967295;

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Which script every pass plays, from the options and what the file holds.
PlayPlan ChoosePlan(const PlayVerbOptions& options, const ScriptList& scripts, const std::string& name) {
    PlayPlan plan;
    if (options.repeat.Given()) plan.passes = static_cast<std::uint64_t>(WholeOption("--repeat", options.repeat.text, 1, kMostPasses));
    // Zero passes means no end, as the "(until stopped)" of the progress text shows; --repeat
    // cannot produce it, since its range starts at 1.
    if (options.loop) plan.passes = 0;
    if (scripts.empty()) throw ToolError(name, "the file holds no script to play");
    // Returns with plan.script unassigned, which RefuseRepeatWithoutPause tests to choose its
    // wording.
    if (options.random) return plan;
    const std::size_t number = ScriptNumber(options.script);
    // Number 0 stands for no choice made; that is accepted when the file holds a single script,
    // and index 0 is then played.
    if (number == 0 && scripts.size() > 1) {
        throw ToolError(name, "the file holds " + Plural(scripts.size(), "script", "scripts") +
                                  "; choose one with --script N (1 to " + std::to_string(scripts.size()) +
                                  ") or give --random");
    }
    // A number the file does not have is refused as every verb with --script refuses it.
    plan.script = number == 0 ? 0 : SelectScripts(scripts, number, name).front().number - 1;
    return plan;
}

// Refuses a repeat that would replay a script without a pause (ScriptRepeatedWithoutPause):
// its clicks would reach whatever is under the pointer as fast as the system takes them, or,
// with no events, the play would spin. `played` are the scripts as they are played, after
// --speed and --max-pause, which can bring every pause to 0.
void RefuseRepeatWithoutPause(const PlayVerbOptions& options, const PlayPlan& plan, const ScriptList& read,
                              const ScriptList& played, const std::string& name) {
    const std::optional<std::size_t> index = ScriptRepeatedWithoutPause(played, plan);
    if (!index) return;
    const MouseScript& script = played[*index];
    std::string why = script.empty()       ? "it holds no events"
                      : script.size() == 1 ? "it holds one event"
                                           : "its " + std::to_string(script.size()) + " events are all at one time";
    // The script took time as it was read, so the options must have removed its pauses and are
    // named in the message. This relies on read and played holding the same scripts at the same
    // indices.
    if (!TakesNoTime(read[*index])) {
        why += " with";
        if (options.speed.Given()) why += " --speed " + options.speed.text;
        if (options.maxPause.Given()) why += " --max-pause " + options.maxPause.text;
    }
    // The two options exclude each other, so the one not set by --loop is quoted from --repeat.
    const std::string repeat = options.loop ? "--loop" : "--repeat " + options.repeat.text;
    const std::string what = "script " + std::to_string(*index + 1) + " takes no time (" + why + ")";
    // A fixed script is certain to be replayed, while a random draw only may hit this one, so the
    // two cases get different advice.
    if (plan.script) {
        throw ToolError(name, what + ", so " + repeat +
                                  " would replay it without a pause; play it once, or give its events pauses");
    }
    throw ToolError(name, what + ", and --random with " + repeat +
                              " may draw it pass after pass without a pause; leave it out (mevtool pick) or play once");
}

// What a person watches while the play runs: "script 2, pass 3 of 5, event 14 of 30, 1.2 s of
// 4.5 s". Called on the progress line's thread only.
std::function<std::string()> PlayProgressText(const ScriptList& scripts, const PlayPlan& plan,
                                              const PlayProgress& progress) {
    // Summaries are computed once and copied into the returned function, so a redraw does not walk
    // the events again. plan and progress are captured by reference instead and must outlive that
    // function.
    std::vector<ScriptSummary> summaries;
    for (const MouseScript& script : scripts) summaries.push_back(SummariseScript(script));
    std::uint64_t shownPass = 0;
    auto passStart = std::chrono::steady_clock::now();
    return [summaries, &plan, &progress, shownPass, passStart]() mutable -> std::string {
        const std::uint64_t pass = progress.pass.load();
        // Pass numbers count from 1; 0 means that no pass has begun, and there is nothing to show
        // yet.
        if (pass == 0) return std::string();
        // Restarts the clock when a new pass is first noticed, so the time shown begins at that
        // redraw and can lag slightly behind the pass itself. mutable keeps both values from one
        // call to the next.
        if (pass != shownPass) {
            shownPass = pass;
            passStart = std::chrono::steady_clock::now();
        }
        // The fields are loaded one by one while the play goes on, so around a change of pass a
        // line may briefly mix old and new values; it is for display only.
        const std::size_t index = progress.script.load();
        const ScriptSummary& summary = summaries[index];
        const auto played =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - passStart);
        return "script " + std::to_string(index + 1) + ", pass " + std::to_string(pass) +
               (plan.passes == 0 ? " (until stopped)" : " of " + std::to_string(plan.passes)) + ", event " +
               std::to_string(progress.released.load()) + " of " + std::to_string(summary.events) + ", " +
               SecondsText(played.count()) + " of " +
               (summary.waitsUntilEsc ? std::string("until Esc")
                                      : SecondsText(static_cast<std::int64_t>(summary.duration)));
    };
}

// Waits `seconds` before the first event, saying how many are left; false when the play was
// stopped meanwhile.
bool CountDown(PlaySession& session, std::int64_t seconds, std::ostream* shown) {
    // Cleared as wide as the widest line shown.
    std::size_t widest = 0;
    // A delay of 0 skips the loop, and the result is then just whether the session is still
    // playing.
    for (std::int64_t left = seconds; left > 0 && session.Playing(); --left) {
        if (shown != nullptr) {
            // The trailing space matters when the count loses a digit: going from 10 to 9 the line
            // is one shorter, and the space covers the old closing bracket.
            const std::string line = "starting in " + std::to_string(left) + " s (Esc stops) ";
            widest = std::max(widest, line.size());
            *shown << '\r' << line << std::flush;
        }
        // A wait may end early; each second is whole before the next is shown.
        const std::int64_t end = session.Now() + 1000000000;
        while (session.Now() < end && session.Playing()) session.Wait(end);
    }
    // Runs after a stop too, so the countdown does not remain on the terminal in front of later
    // output.
    if (shown != nullptr) *shown << '\r' << std::string(widest, ' ') << '\r' << std::flush;
    return session.Playing();
}

}  // namespace

void AddPlayVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<PlayVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "play", "Play a script on this desktop with Pelagon's own player, until its end, Esc or Ctrl+C. The real "
                "cursor moves and the clicks are injected with the recorded pauses. Esc stops it also with Shift, "
                "Ctrl or Alt held, and no other program sees that Esc; a button the play pressed is released. "
                "Exit status: 0 every pass played, 1 stopped, 2 trouble.");
    verb->add_option("FILE", options->file, "The .mev file; - reads standard input")->required();
    AddScriptOption(*verb, options->script, "The script to play (numbers from 1); needed when the file holds several");
    CLI::Option* random = verb->add_flag("--random", options->random,
                                         "Each pass plays a script chosen at random, as Random Script does");
    AddNumberOption(*verb, options->repeat, "--repeat", "N",
                    "Play N passes, each right after the one before; refused, as --loop is, for a script "
                    "that takes no time");
    CLI::Option* loop = verb->add_flag(
        "--loop", options->loop,
        "Play pass after pass until stopped. Refused for a script that takes no time (no events, one, or all "
        "at one time once --speed and --max-pause are applied), which would replay without a pause; with "
        "--random, refused when any script of the file takes no time");
    AddNumberOption(*verb, options->speed, "--speed", "F", "Play F times as fast, as retime --speed does");
    AddNumberOption(*verb, options->maxPause, "--max-pause", "MS", "Shorten every longer pause to MS");
    AddNumberOption(*verb, options->delay, "--delay", "S", "Wait S seconds before the first event, counting down");
    verb->add_flag("--quiet", options->quiet, "No progress line");
    AddKeepCompleteOption(*verb, options->keepComplete);
    // The option pointers used here and in the next line are filled by the Add calls above, so the
    // exclusions must come after them.
    random->excludes(options->script.option);
    loop->excludes(options->repeat.option);
    verb->footer("mevtool play rec.mev --delay 3\nmevtool play list.mev --random --loop --max-pause 2000");
    verb->callback([options, &context] {
        const std::string name = InputName(options->file);
        std::optional<SpeedFactor> speed;
        if (options->speed.Given()) speed = ParseSpeed(options->speed.text);
        const std::optional<std::uint32_t> maxPause = PauseOption(options->maxPause);
        const std::int64_t delay = DelayOption(options->delay);
        // Kept unchanged beside the retimed copy, because the refusal below compares the two.
        const ScriptList read = ReadScripts(context, options->file, options->keepComplete);
        const PlayPlan plan = ChoosePlan(*options, read, name);
        ScriptList scripts = read;
        if (speed || maxPause) {
            // Retimed as retime would write them, and played without a file between.
            scripts = AboutInput(name, [&] { return Retime(read, RetimeOptions{speed, maxPause, std::nullopt}); });
        }
        // Judged on the retimed scripts, since --speed or --max-pause can shrink every pause to 0,
        // and before the session exists, so a refused play injects nothing.
        RefuseRepeatWithoutPause(*options, plan, read, scripts, name);
        const std::string note = WaylandNote();
        if (!note.empty()) context.err << "mevtool play: " << note << '\n';
        // Calling an empty std::function would throw bad_function_call, so its absence gets a
        // message of its own.
        if (!context.streams.openPlaySession) throw ToolError("this build of mevtool cannot play");
        const std::unique_ptr<PlaySession> session = context.streams.openPlaySession();

        // Countdown and progress line redraw themselves with carriage returns, which suits a
        // terminal but would clutter a log file.
        const bool shown = context.streams.errIsTerminal && !options->quiet;
        if (!CountDown(*session, delay, shown ? &context.err : nullptr)) {
            context.status = 1;
            return;
        }
        // Declared before the progress line, which reads it from another thread, so that it is
        // destroyed after it.
        PlayProgress progress;
        bool complete = false;
        {
            // Stays empty when nothing is to be shown. The block ends the line's life as soon as
            // PlayScripts returns or throws, while scripts, plan and progress still exist.
            std::optional<ProgressLine> line;
            if (shown) {
                line.emplace(context.err, PlayProgressText(scripts, plan, progress),
                             ProgressLine::FirstShown::AfterAFifth);
            }
            complete = PlayScripts(scripts, plan, RandomIndex, *session, progress);
        }
        context.status = complete ? 0 : 1;
    });
}
