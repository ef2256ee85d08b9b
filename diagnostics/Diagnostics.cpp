#include "diagnostics/Diagnostics.h"

#include "diagnostics/HookTiming.h"
#include "diagnostics/StopLog.h"
#include "ui/PelagonDlg.h"

// Quit's wind-up is not a stop anyone waits for: it leaves no stamps and no line.
namespace diagnostics {

void EndBegins(Ending ending) {
    if (ending != Ending::PlaybackForQuit) MarkStopStep(StopStep::EndHandled);
}

void EndStepDone(Ending ending, EndStep step) {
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
            const MouseScript& events = g_pMainDlg->m_current;
            WriteStopLog("record", events.size(), events.capacity());
            HookTimingReport();
        }
        break;
    default:
        break;
    }
}

void EndDone(Ending ending) {
    if (ending == Ending::Playback) WriteStopLog("play", 0, 0);
}

void RecordingStarts() { HookTimingStart(); }

void EscSeen() { MarkStopStep(StopStep::EscSeen); }

void WorkerEnds() { MarkStopStep(StopStep::WorkerEnded); }

}  // namespace diagnostics
