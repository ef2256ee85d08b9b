/*
 * Offers the `record` subcommand, which captures mouse events on the desktop and writes them as a
 * script. Its callback checks the target, opens a session and blocks in Record while the session
 * hands each event to a Recording. A progress line may meanwhile show the countdown and the number
 * of events kept. However Record returns, the script is written, and the way it ended sets the
 * exit status.
 */
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mevtool/options/OptionNumbers.h"
#include "mevtool/ToolError.h"
#include "mevtool/io/InputFiles.h"
#include "mevtool/io/ProgressLine.h"
#include "mevtool/options/VerbOptions.h"
#include "mevtool/record/RecordSession.h"
#include "mevtool/record/RecordTarget.h"
#include "mevtool/system/WaylandNote.h"
#include "mevtool/verbs/Verbs.h"

namespace {

// Shared with the callback, which reads it once parsing is done.
struct RecordVerbOptions {
    std::string file;
    bool append = false;
    OptionText delay;
    bool quiet = false;
};

std::string Events(std::size_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }

// What the session delivers, kept from the end of the delay on and timed from there: the
// recording starts when the countdown ends.
class Recording {
public:
    explicit Recording(std::int64_t delayMs) : m_delayMs(delayMs) {}
    void Take(const MouseEvent& event) {
        // With a delay of 3000, an event at 2999 is dropped, one at 3000 is kept at time 0 and one
        // at 4200 at 1200.
        if (event.time < m_delayMs) return;
        MouseEvent kept = event;
        kept.time = static_cast<std::int32_t>(event.time - m_delayMs);
        m_script.push_back(kept);
        // Stored after the push, so the count does not run ahead of what is held.
        m_count.store(m_script.size());
    }
    std::size_t Count() const { return m_count.load(); }
    const MouseScript& Script() const { return m_script; }

private:
    std::int64_t m_delayMs;
    MouseScript m_script;
    std::atomic<std::size_t> m_count{0};
};

// What a person watches: first "starting in 3 s (Esc stops)", then "recording: 14 events, 2.5 s
// (Esc stops)".
std::function<std::string()> RecordProgressText(const Recording& recording, std::int64_t delayMs) {
    const auto start = std::chrono::steady_clock::now();
    return [&recording, delayMs, start] {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Adding 999 rounds the remaining time up: 2001 ms shows as 3 s, 2000 as 2 s and the last
        // millisecond as 1 s, so the countdown does not show 0.
        return elapsed < delayMs ? "starting in " + std::to_string((delayMs - elapsed + 999) / 1000) + " s (Esc stops)"
                                 : "recording: " + Events(recording.Count()) + ", " +
                                       SecondsText(elapsed - delayMs) + " (Esc stops)";
    };
}

// Without a countdown shown, the delay is still waited for: events before its end are not kept.
void SayDelay(std::ostream& err, std::int64_t seconds, bool shown) {
    // Flushed because Record blocks next, and the notice is of use only before the delay has
    // passed.
    if (seconds > 0 && !shown) err << "mevtool record: recording starts in " << seconds << " s\n" << std::flush;
}

}  // namespace

// Only sets up the verb. The options live in a shared_ptr held by the callback, and `context` must
// outlive the parsing.
void AddRecordVerb(CLI::App& app, VerbContext& context) {
    auto options = std::make_shared<RecordVerbOptions>();
    CLI::App* verb = app.add_subcommand(
        "record", "Record cursor moves and left and right button presses and releases on this desktop, as "
                  "Pelagon records them, until Esc (also with Shift, Ctrl or Alt; no other program sees it), "
                  "Ctrl+C or a signal. Every way of ending writes what was recorded. The target is checked "
                  "first. Exit status: 0 ended by Esc, 1 by a signal, 2 trouble.");
    verb->add_option("FILE", options->file, "The .mev file to write, a list of one script; - is standard output")
        ->required();
    verb->add_flag("--append", options->append, "Add the recording to FILE's list as its last script");
    AddNumberOption(*verb, options->delay, "--delay", "S", "Start recording after S seconds, counting down");
    verb->add_flag("--quiet", options->quiet, "No progress line");
    verb->footer("mevtool record rec.mev --delay 3\nmevtool record list.mev --append --quiet");
    verb->callback([options, &context] {
        const std::int64_t delaySeconds = DelayOption(options->delay);
        // Checked before a session is opened, so that a bad target turns up before anyone has
        // spent time recording.
        const RecordTarget target = CheckRecordTarget(context, options->file, options->append);
        const std::string note = WaylandNote();
        if (!note.empty()) context.err << "mevtool record: " << note << '\n';
        // The opener can be empty, and calling it unchecked would fail with a less helpful error.
        if (!context.streams.openRecordSession) throw ToolError("this build of mevtool cannot record");
        const std::unique_ptr<RecordSession> session = context.streams.openRecordSession();

        const bool shown = context.streams.errIsTerminal && !options->quiet;
        SayDelay(context.err, delaySeconds, shown);
        Recording recording(delaySeconds * 1000);
        RecordEnd end = RecordEnd::Trouble;
        {
            std::optional<ProgressLine> line;
            if (shown) {
                line.emplace(context.err, RecordProgressText(recording, delaySeconds * 1000),
                             ProgressLine::FirstShown::AtOnce);
            }
            end = session->Record([&recording](const MouseEvent& event) { recording.Take(event); });
        }
        const std::string trouble = end == RecordEnd::Trouble ? session->TroubleReason() : std::string();
        const std::string where = target.toStandardOutput ? "standard output" : target.path;
        const std::string kept = Events(recording.Script().size()) + " to " + where;
        if (end == RecordEnd::Trouble) {
            // Said before the write, which may fail too.
            context.err << "mevtool record: " << (trouble.empty() ? "the recording failed" : trouble)
                        << "; writing what was recorded, " << kept << '\n';
        }
        // The "wrote" messages come after this call, so they do not appear if it throws. The
        // signal message is shown even with --quiet, the Esc one only where a progress line was.
        WriteRecording(context, target, recording.Script());
        if (end == RecordEnd::Signal) context.err << "mevtool record: stopped by a signal; wrote " << kept << '\n';
        if (end == RecordEnd::Escape && shown) context.err << "mevtool record: wrote " << kept << '\n';
        context.status = end == RecordEnd::Escape ? 0 : end == RecordEnd::Signal ? 1 : 2;
    });
}
