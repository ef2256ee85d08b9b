#pragma once

// The one seam through which the diagnostic build (diagnostics/) watches the program: how fast
// a recording or a playback stops and what the recording's mouse hook costs. The dialog tells
// its watcher of each step of an end and of the few moments outside those steps, and hands it
// what it would measure; the product's watcher does nothing with any of it.
#include "ui/EndSteps.h"

class ActivityWatcher : public EndWatcher {
public:
    void EndBegins(Ending) override {}
    void EndStepDone(Ending, EndStep, const RecordedEvents&) override {}
    void EndDone(Ending) override {}
    // Before the recording's hooks are installed.
    virtual void RecordingStarts() {}
    // A keyboard hook saw the press of Esc.
    virtual void EscSeen() {}
    // The playback worker has left its loop and is about to post its end message; called on
    // the worker's thread.
    virtual void WorkerEnds() {}
    // One call of the recording's mouse hook: on entry, once its event is recorded, and on
    // leaving, after the next hook has had the event.
    virtual void MouseHookEntered() {}
    virtual void MouseEventHandled() {}
    virtual void MouseHookLeft() {}
};

// The product's watcher.
inline ActivityWatcher& NobodyWatching() {
    static ActivityWatcher nobody;
    return nobody;
}

// Lives for one call of the recording's mouse hook, so the watcher hears of its leaving after
// the procedure's return value, the next hook's answer, is computed.
class MouseHookCall {
public:
    explicit MouseHookCall(ActivityWatcher& watcher) : m_watcher(watcher) { m_watcher.MouseHookEntered(); }
    ~MouseHookCall() { m_watcher.MouseHookLeft(); }
    MouseHookCall(const MouseHookCall&) = delete;
    MouseHookCall& operator=(const MouseHookCall&) = delete;
    // The event is recorded; what follows is passing it on.
    void Handled() { m_watcher.MouseEventHandled(); }

private:
    ActivityWatcher& m_watcher;
};
