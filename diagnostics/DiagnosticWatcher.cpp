#include "diagnostics/DiagnosticWatcher.h"

#include "diagnostics/HookTiming.h"
#include "diagnostics/StopLog.h"

namespace diagnostics {
namespace {

// Quit's wind-up is not a stop anyone waits for: it leaves no stamps and no line.
class DiagnosticWatcher final : public ActivityWatcher {
public:
    void EndBegins(Ending ending) override {
        if (ending != Ending::PlaybackForQuit) MarkStopStep(StopStep::EndHandled);
    }

    void EndStepDone(Ending ending, EndStep step, const RecordedEvents& recorded) override {
        if (ending == Ending::PlaybackForQuit) return;
        switch (step) {
        case EndStep::HideCaption:
            MarkStopStep(StopStep::CaptionHidden);
            break;
        case EndStep::ShowDialog:
            MarkStopStep(StopStep::DialogShown);
            break;
        case EndStep::RemoveHooks:
            MarkStopStep(StopStep::HooksRemoved);
            // Before the recording is filed, so the process's resources are those of the stop alone.
            if (ending == Ending::Recording) {
                WriteStopLog("record", recorded.count, recorded.capacity);
                HookTimingReport();
            }
            break;
        default:
            break;
        }
    }

    void EndDone(Ending ending) override {
        if (ending == Ending::Playback) WriteStopLog("play", 0, 0);
    }

    void RecordingStarts() override { HookTimingStart(); }
    void EscSeen() override { MarkStopStep(StopStep::EscSeen); }
    void WorkerEnds() override { MarkStopStep(StopStep::WorkerEnded); }
    void MouseHookEntered() override { HookCallEntered(); }
    void MouseEventHandled() override { HookCallHandled(); }
    void MouseHookLeft() override { HookCallLeft(); }
};

}  // namespace

ActivityWatcher& Watcher() {
    static DiagnosticWatcher watcher;
    return watcher;
}

}  // namespace diagnostics
