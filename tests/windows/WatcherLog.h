#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/ActivityWatcher.h"
#include "ui/PelagonDlg.h"

// Stands in for the diagnostic build's watcher of `dialog` while it lives, and writes down what
// the dialog tells it, one line a moment. The worker tells its end from its own thread, so the
// lines are kept under a lock.
class WatcherLog : public ActivityWatcher {
public:
    explicit WatcherLog(CPelagonDlg& dialog) : m_dialog(dialog) { m_dialog.m_watcher = this; }
    ~WatcherLog() override { m_dialog.m_watcher = &NobodyWatching(); }
    WatcherLog(const WatcherLog&) = delete;
    WatcherLog& operator=(const WatcherLog&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    void EndBegins(Ending ending) override { Add(std::string("end of ") + EndingName(ending) + " begins"); }
    void EndStepDone(Ending ending, EndStep step, const RecordedEvents& recorded) override {
        Add(std::string(StepName(step)) + " done, " + EndingName(ending) + ", " + std::to_string(recorded.count) +
            " events in " + std::to_string(recorded.capacity));
    }
    void EndDone(Ending ending) override { Add(std::string("end of ") + EndingName(ending) + " done"); }
    void RecordingStarts() override {
        Add(std::string("recording starts, ") + (m_dialog.m_mouseHook ? "hooked" : "unhooked"));
    }
    void EscSeen() override { Add("Esc seen"); }
    void WorkerEnds() override { Add("worker ends"); }
    void MouseHookEntered() override { Add("mouse hook entered, " + Recorded()); }
    void MouseEventHandled() override { Add("mouse event handled, " + Recorded()); }
    void MouseHookLeft() override { Add("mouse hook left"); }

private:
    static const char* EndingName(Ending ending) {
        switch (ending) {
        case Ending::Recording: return "recording";
        case Ending::Playback: return "playback";
        case Ending::PlaybackForQuit: return "playback for quit";
        }
        return "?";
    }
    static const char* StepName(EndStep step) {
        switch (step) {
        case EndStep::StopCapture: return "StopCapture";
        case EndStep::StopWorker: return "StopWorker";
        case EndStep::HideCaption: return "HideCaption";
        case EndStep::ShowDialog: return "ShowDialog";
        case EndStep::BringToFront: return "BringToFront";
        case EndStep::RemoveHooks: return "RemoveHooks";
        case EndStep::FileRecording: return "FileRecording";
        case EndStep::RefreshList: return "RefreshList";
        case EndStep::SelectNewRow: return "SelectNewRow";
        }
        return "?";
    }
    std::string Recorded() const { return std::to_string(m_dialog.m_current.size()) + " recorded"; }
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }

    CPelagonDlg& m_dialog;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
