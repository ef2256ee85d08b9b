/*
 * Runs RunEndSteps with three named steps and a watcher that all append to one list of strings,
 * then compares the whole list with the expected one. The steps do nothing but log their names, so
 * the tests cover the order of calls and the values handed to the watcher, not the effect of a
 * real step.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "ui/EndSteps.h"

using ::testing::ElementsAreArray;

// The end of a recording or a playback as a list of steps, and what its watcher is told: the
// benchmark's stop figures are stamped from these calls, so a watcher told early, or of
// another ending, would time the wrong thing.

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new ending. The question mark is reached only by a value outside the listed ones, and would show
// up as a mismatch in the log.
const char* EndingName(Ending ending) {
    switch (ending) {
    case Ending::Recording:
        return "recording";
    case Ending::Playback:
        return "playback";
    case Ending::PlaybackForQuit:
        return "playback for quit";
    }
    return "?";
}

const char* StepName(EndStep step) {
    switch (step) {
    case EndStep::StopCapture:
        return "StopCapture";
    case EndStep::StopWorker:
        return "StopWorker";
    case EndStep::HideCaption:
        return "HideCaption";
    case EndStep::ShowDialog:
        return "ShowDialog";
    case EndStep::BringToFront:
        return "BringToFront";
    case EndStep::RemoveHooks:
        return "RemoveHooks";
    case EndStep::FileRecording:
        return "FileRecording";
    case EndStep::RefreshList:
        return "RefreshList";
    case EndStep::SelectNewRow:
        return "SelectNewRow";
    }
    return "?";
}

// The steps and the watcher write into one log, so their order shows.
class LoggingWatcher : public EndWatcher {
public:
    // Keeps a reference to the caller's log, which therefore has to outlive the watcher. In the
    // test the log is declared first.
    explicit LoggingWatcher(std::vector<std::string>& log) : m_log(log) {}
    void EndBegins(Ending ending) override { m_log.push_back(std::string("begins ") + EndingName(ending)); }
    // Writes the step, the ending and both recording figures into one line, so a wrong value in
    // any of them fails the comparison.
    void EndStepDone(Ending ending, EndStep step, const RecordedEvents& recorded) override {
        m_log.push_back(std::string("told ") + StepName(step) + " of " + EndingName(ending) + ", " +
                        std::to_string(recorded.count) + " events in " + std::to_string(recorded.capacity));
    }
    void EndDone(Ending ending) override { m_log.push_back(std::string("done ") + EndingName(ending)); }

private:
    std::vector<std::string>& m_log;
};

// The expected log holds eight lines for three steps: the beginning, a run and a report for each
// step, and the end.
struct EndCase {
    const char* name;
    Ending ending;
    RecordedEvents recorded;
    EndStep steps[3];
    std::vector<std::string> log;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndSteps : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSteps, RunInOrderEachFollowedByTheWatcherToldOfItsEndingAndTheRecording) {
    const EndCase& c = GetParam();
    std::vector<std::string> log;
    LoggingWatcher watcher(log);
    // The name is captured by value because the parameter is gone by the time the step runs. The
    // log is captured by reference so that the step writes into the same list as the watcher.
    auto step = [&log](EndStep name) {
        return NamedStep{name, [&log, name] { log.push_back(std::string("runs ") + StepName(name)); }};
    };
    RunEndSteps(watcher, c.ending, c.recorded, {step(c.steps[0]), step(c.steps[1]), step(c.steps[2])});
    // The match covers length and order, so a report that is missing, doubled or made before its
    // step has run fails the case.
    EXPECT_THAT(log, ElementsAreArray(c.log));
}

// The recording uses 3 events in 8, two different numbers, so that swapping count and capacity
// would show. Both playbacks pass an empty record and expect 0 events in 0 at each step.
INSTANTIATE_TEST_SUITE_P(
    EachEnding, EndSteps,
    ::testing::Values(
        EndCase{"a recording hands its events at every step",
                Ending::Recording,
                {3, 8},
                {EndStep::StopCapture, EndStep::RemoveHooks, EndStep::FileRecording},
                {"begins recording", "runs StopCapture", "told StopCapture of recording, 3 events in 8",
                 "runs RemoveHooks", "told RemoveHooks of recording, 3 events in 8", "runs FileRecording",
                 "told FileRecording of recording, 3 events in 8", "done recording"}},
        EndCase{"a playback",
                Ending::Playback,
                {},
                {EndStep::StopWorker, EndStep::HideCaption, EndStep::ShowDialog},
                {"begins playback", "runs StopWorker", "told StopWorker of playback, 0 events in 0",
                 "runs HideCaption", "told HideCaption of playback, 0 events in 0", "runs ShowDialog",
                 "told ShowDialog of playback, 0 events in 0", "done playback"}},
        EndCase{"a playback for quit",
                Ending::PlaybackForQuit,
                {},
                {EndStep::StopWorker, EndStep::BringToFront, EndStep::RemoveHooks},
                {"begins playback for quit", "runs StopWorker", "told StopWorker of playback for quit, 0 events in 0",
                 "runs BringToFront", "told BringToFront of playback for quit, 0 events in 0", "runs RemoveHooks",
                 "told RemoveHooks of playback for quit, 0 events in 0", "done playback for quit"}}),
    NameFromDescription());

}  // namespace
