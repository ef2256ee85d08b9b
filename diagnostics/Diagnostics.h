#pragma once

// The one place where the diagnostic build (cmake -DPELAGON_DIAGNOSTICS=ON) watches the
// program: how fast a recording or a playback stops, what the process holds after each stop,
// and what the recording's mouse hook costs, written to %TEMP% for the benchmark. In the
// product every function here is empty and compiles to nothing, and nothing else of
// diagnostics/ is built.
//
// The end of a recording or of a playback is a list of named steps run by RunEndSteps, which
// lets the diagnostics look after each step; the hooks and the playback worker name the few
// moments that lie outside those lists.
#include <cstdint>
#include <functional>
#include <initializer_list>

enum class Ending {
    Recording,
    Playback,
    PlaybackForQuit,  // Quit ends the dialog, so nothing is shown and nothing is timed
};

enum class EndStep {
    StopCapture,   // the mouse hook's events are dropped from here on
    StopWorker,
    HideCaption,
    ShowDialog,
    BringToFront,
    RemoveHooks,
    FileRecording,
    RefreshList,
    SelectNewRow,
};

struct NamedStep {
    EndStep name;
    std::function<void()> run;
};

namespace diagnostics {

#ifdef PELAGON_DIAGNOSTICS

void EndBegins(Ending ending);
void EndStepDone(Ending ending, EndStep step);
void EndDone(Ending ending);
void RecordingStarts();
// A keyboard hook saw the press of Esc.
void EscSeen();
// The playback worker has left its loop and is about to post its end message.
void WorkerEnds();

// Lives for one call of the recording's mouse hook.
class MouseHookCall {
public:
    MouseHookCall();
    ~MouseHookCall();
    MouseHookCall(const MouseHookCall&) = delete;
    MouseHookCall& operator=(const MouseHookCall&) = delete;
    // The event is recorded; what follows is passing it on.
    void Handled();

private:
    std::int64_t m_entry;
    std::int64_t m_handled;
};

#else

inline void EndBegins(Ending) {}
inline void EndStepDone(Ending, EndStep) {}
inline void EndDone(Ending) {}
inline void RecordingStarts() {}
inline void EscSeen() {}
inline void WorkerEnds() {}

class MouseHookCall {
public:
    void Handled() {}
};

#endif

}  // namespace diagnostics

inline void RunEndSteps(Ending ending, std::initializer_list<NamedStep> steps) {
    diagnostics::EndBegins(ending);
    for (const NamedStep& step : steps) {
        step.run();
        diagnostics::EndStepDone(ending, step.name);
    }
    diagnostics::EndDone(ending);
}
