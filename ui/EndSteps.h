#pragma once

// The end of a recording or of a playback is a list of named steps, run in order by
// RunEndSteps, which tells a watcher after each one: the diagnostic build times a stop by
// these steps without the dialog's code knowing what it measures.
#include <cstddef>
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

// The recording's events as its end finds them, and the room reserved for them; none for a
// playback.
struct RecordedEvents {
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// Told before the first step, after each step has run, and after the last.
class EndWatcher {
public:
    virtual ~EndWatcher() = default;
    virtual void EndBegins(Ending ending) = 0;
    virtual void EndStepDone(Ending ending, EndStep step, const RecordedEvents& recorded) = 0;
    virtual void EndDone(Ending ending) = 0;
};

void RunEndSteps(EndWatcher& watcher, Ending ending, const RecordedEvents& recorded,
                 std::initializer_list<NamedStep> steps);
