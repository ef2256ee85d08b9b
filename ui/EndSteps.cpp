#include "ui/EndSteps.h"

void RunEndSteps(EndWatcher& watcher, Ending ending, const RecordedEvents& recorded,
                 std::initializer_list<NamedStep> steps) {
    watcher.EndBegins(ending);
    for (const NamedStep& step : steps) {
        step.run();
        watcher.EndStepDone(ending, step.name, recorded);
    }
    watcher.EndDone(ending);
}
