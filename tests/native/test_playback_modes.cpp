/*
 * Checks the four ways of playing: a selected script or a random one, each once or in a loop. A
 * fake environment with its own clock records placements and injections and can raise the stop
 * after a given number of placements or pauses, so order and timing are compared exactly.
 * ScriptedChooser replaces the random choice. Further tables cover which scripts take no time, and
 * the release of buttons still held when a play ends.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "FakeReplayEnvironment.h"
#include "player/PlaybackModes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Each;
using ::testing::Eq;
using ::testing::IsEmpty;

namespace {

// Hands out the given indices in turn and keeps the counts it was asked with. It can
// raise the stop itself, as Esc pressed during a choice would.
class ScriptedChooser {
public:
    explicit ScriptedChooser(std::vector<std::int32_t> indices) : m_indices(std::move(indices)) {}

    // Counts choices from 1: the stop is raised during that choice, before its index is returned.
    // The environment is kept by pointer and has to outlive the chooser's use.
    void StopOnChoice(std::size_t choice, FakeReplayEnvironment& env) {
        m_stopOnChoice = choice;
        m_env = &env;
    }

    // The returned function refers to this object, so the chooser has to stay alive, and in place,
    // for the whole play.
    IndexChooser Bind() {
        return [this](std::int32_t count) {
            askedCounts.push_back(count);
            // Without StopOnChoice the pointer is null and the chooser never stops the play. The
            // comparison uses >= so that any choice after the chosen one would raise the stop
            // again.
            if (m_env != nullptr && askedCounts.size() >= m_stopOnChoice) m_env->playing = false;
            // The count was stored just above, hence the - 1. Indices start over when they run
            // out: {0, 2, 1} gives 0, 2, 1, 0 and so on.
            return m_indices[(askedCounts.size() - 1) % m_indices.size()];
        };
    }

    std::vector<std::int32_t> askedCounts;

private:
    std::vector<std::int32_t> m_indices;
    std::size_t m_stopOnChoice = 0;
    FakeReplayEnvironment* m_env = nullptr;
};

TEST(PlaySelectedOnce, PlaysEveryEventOnceInOrderAndEndsStillPlaying) {
    FakeReplayEnvironment env;
    env.clock = Ms(300);
    // The first event plays at once, whatever its time; later ones wait for the difference to
    // their predecessor. Times 10, 20, 20 from a clock of 300 therefore give 300, 310, 310.
    const MouseScript current = {Ev(10, 1), Ev(20, 2, 0, MouseAction::LeftDown),
                                 Ev(20, 3, 0, MouseAction::LeftUp)};

    PlaySelectedOnce(current, env);

    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(1, 0, 300), PlaceAt(2, 0, 310),
                                       InjectAt(MouseAction::LeftDown, 310), PlaceAt(3, 0, 310),
                                       InjectAt(MouseAction::LeftUp, 310)));
    // Reaching the end of the script does not clear the playing flag; only a stop does.
    EXPECT_TRUE(env.playing);
}

TEST(PlaySelectedLoop, StartsTheNextPassAtOnceAfterTheLastEvent) {
    FakeReplayEnvironment env;
    env.clock = Ms(1000);
    // Two passes of three events plus the first event of a third one.
    env.StopAfterPlacements(7);
    const MouseScript current = {Ev(50, 1), Ev(60, 2), Ev(75, 3)};

    PlaySelectedLoop(current, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1, 2, 3, 1, 2, 3, 1));
    // Each pass takes 25 ms; its first event comes right after the previous last one.
    EXPECT_THAT(env.PlaceTimes(),
                ElementsAre(1000u, 1010u, 1025u, 1025u, 1035u, 1050u, 1050u));
    // One pause per millisecond: two full passes of 25 ms. The third pass stops at its first
    // event, before any wait.
    EXPECT_EQ(env.pauses, 50);
}

TEST(PlaySelectedLoop, StopDuringAWaitEndsTheLoop) {
    FakeReplayEnvironment env;
    // The script waits 20 ms per pass, so the 30th pause falls inside the second pass, where a
    // stop must act without finishing the wait.
    env.stopAfterPauses = 30;
    const MouseScript current = {Ev(0, 1), Ev(20, 2)};

    PlaySelectedLoop(current, env);

    // 20 pauses for the first pass's wait, then 10 more into the second pass's wait.
    EXPECT_THAT(env.PlacedXs(), ElementsAre(1, 2, 1));
    EXPECT_EQ(env.pauses, 30);
}

TEST(PlaySelectedLoop, StoppedBeforeTheStartPlaysNothing) {
    FakeReplayEnvironment env;
    env.playing = false;
    const MouseScript current = {Ev(0, 1)};

    PlaySelectedLoop(current, env);

    EXPECT_THAT(env.calls, IsEmpty());
    // The flag is looked at first; not even the clock is read when the play was stopped
    // beforehand.
    EXPECT_EQ(env.clockReads, 0);
}

TEST(PlaySelectedLoop, SeesTheBufferAsItIsAtEachPass) {
    FakeReplayEnvironment env;
    MouseScript current = {Ev(0, 1)};
    // The event is added while the first one is being placed, and the same pass already plays it.
    // Adding may also move the vector's storage, so the loop must not hold on to the events' old
    // addresses across a placement. The fourth placement ends the second pass and the play.
    env.onPlace = [&current](FakeReplayEnvironment& e) {
        const std::size_t placed = e.PlacedXs().size();
        if (placed == 1) current.push_back(Ev(0, 2));
        if (placed == 4) e.playing = false;
    };

    PlaySelectedLoop(current, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1, 2, 1, 2));
}

TEST(PlayRandomOnce, PlaysACopyOfTheChosenEntryOnly) {
    FakeReplayEnvironment env;
    ScriptList scripts = {{Ev(0, 10)}, {Ev(0, 20)}, {Ev(0, 30), Ev(5, 31)}, {Ev(0, 40)}};
    // Changing the list entry during the pass must not reach the copy being played.
    env.onPlace = [&scripts](FakeReplayEnvironment&) {
        // Clearing empties the entry and shrink_to_fit asks for its memory to be given back, so a
        // play reading from the list instead of a copy would lose event 31.
        scripts[2].clear();
        scripts[2].shrink_to_fit();
    };
    ScriptedChooser chooser({2});

    PlayRandomOnce(scripts, 4, chooser.Bind(), env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(30, 31));
    EXPECT_THAT(chooser.askedCounts, ElementsAre(4));
    EXPECT_TRUE(env.playing);
}

TEST(PlayRandomOnce, PassesTheCapturedCountNotTheListSize) {
    FakeReplayEnvironment env;
    const ScriptList scripts = {{Ev(0, 10)}, {Ev(0, 20)}, {Ev(0, 30)}};
    ScriptedChooser chooser({1});

    // The count of 2 differs from the list's 3 entries on purpose: the chooser has to be asked
    // with the given count, so the third script cannot be drawn.
    PlayRandomOnce(scripts, 2, chooser.Bind(), env);

    EXPECT_THAT(chooser.askedCounts, ElementsAre(2));
    EXPECT_THAT(env.PlacedXs(), ElementsAre(20));
}

TEST(PlayRandomLoop, PlaysTheChosenScriptsInTurnWithoutPausesBetweenThem) {
    FakeReplayEnvironment env;
    env.clock = Ms(2000);
    // Only the differences within a script take time. Script 2 lasts 2 ms (7 to 9) and script 0
    // lasts 4 ms, giving 2000, 2002, 2006 and 2010 as the starts. The 100 of script 1 adds no
    // wait.
    const ScriptList scripts = {{Ev(0, 10), Ev(4, 11)}, {Ev(100, 20)}, {Ev(7, 30), Ev(9, 31)}};
    ScriptedChooser chooser({2, 0, 0, 1});
    env.StopAfterPlacements(7);

    PlayRandomLoop(scripts, 3, chooser.Bind(), env);

    // The same script may come twice in a row.
    EXPECT_THAT(env.PlacedXs(), ElementsAre(30, 31, 10, 11, 10, 11, 20));
    EXPECT_THAT(env.PlaceTimes(),
                ElementsAre(2000u, 2002u, 2002u, 2006u, 2006u, 2010u, 2010u));
    EXPECT_THAT(chooser.askedCounts, ElementsAreArray({3, 3, 3, 3}));
}

TEST(PlayRandomLoop, StopDuringTheChoiceStartsNoFurtherScript) {
    FakeReplayEnvironment env;
    const ScriptList scripts = {{Ev(0, 10)}, {Ev(0, 20)}};
    ScriptedChooser chooser({0, 1, 0});
    // The third choice answers 0, a valid script, but the stop is already raised by then, so that
    // script must not place its event.
    chooser.StopOnChoice(3, env);

    PlayRandomLoop(scripts, 2, chooser.Bind(), env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(10, 20));
    EXPECT_EQ(chooser.askedCounts.size(), 3u);
}

TEST(PlayRandomLoop, AllEmptyScriptsReplayNothingAndKeepChoosingUntilStopped) {
    FakeReplayEnvironment env;
    const ScriptList scripts = {{}, {}, {}};
    ScriptedChooser chooser({0, 2, 1});
    // Empty scripts place nothing and wait for nothing, so a stop tied to placements or pauses
    // would never come. The chooser has to end this loop itself.
    chooser.StopOnChoice(500, env);

    PlayRandomLoop(scripts, 3, chooser.Bind(), env);

    EXPECT_THAT(env.calls, IsEmpty());
    EXPECT_EQ(chooser.askedCounts.size(), 500u);
    EXPECT_THAT(chooser.askedCounts, Each(Eq(3)));
}

TEST(PlayRandomLoop, StoppedBeforeTheStartChoosesNothing) {
    FakeReplayEnvironment env;
    env.playing = false;
    const ScriptList scripts = {{Ev(0, 10)}};
    ScriptedChooser chooser({0});

    PlayRandomLoop(scripts, 1, chooser.Bind(), env);

    // The flag has to be checked before the first choice, not only before the first event.
    EXPECT_THAT(chooser.askedCounts, IsEmpty());
    EXPECT_THAT(env.calls, IsEmpty());
}

TEST(PlayRandomLoop, StopDuringAScriptEndsTheLoopWithoutAnotherChoice) {
    FakeReplayEnvironment env;
    // The stop falls 5 ms into a wait of 50 ms. The second event is dropped and the loop must
    // notice the stop before it asks for another index.
    env.stopAfterPauses = 5;
    const ScriptList scripts = {{Ev(0, 10), Ev(50, 11)}};
    ScriptedChooser chooser({0});

    PlayRandomLoop(scripts, 1, chooser.Bind(), env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(10));
    EXPECT_THAT(chooser.askedCounts, ElementsAre(1));
}

// Which scripts a repeat refuses: those whose every pause is 0 as playback waits it.
struct NoTimeCase {
    // A description in plain words; NameFromDescription makes the test's name from it.
    const char* name;
    MouseScript script;
    bool takesNoTime;
};

void PrintTo(const NoTimeCase& c, std::ostream* os) { *os << c.name; }

class ScriptsThatTakeNoTime : public ::testing::TestWithParam<NoTimeCase> {};

TEST_P(ScriptsThatTakeNoTime, AreThoseWhosePausesAreAllZeroAsPlaybackWaitsThem) {
    EXPECT_EQ(TakesNoTime(GetParam().script), GetParam().takesNoTime);
}

constexpr std::int32_t kLatest = 2147483647;
// Written as a subtraction because 2147483648 does not fit an int, so it cannot simply be negated
// as one.
constexpr std::int32_t kEarliest = -2147483647 - 1;

// A script with no events or a single one has no pause between events, so it counts as taking no
// time. One pause above 0 anywhere is enough to change that, as with 7, 7, 7, 8.
const NoTimeCase kNoTimeCases[] = {
    {"no events", {}, true},
    {"one event, whatever its time", {Ev(1000, 1, 0, MouseAction::LeftDown)}, true},
    {"events all at one time", {Ev(-5, 1), Ev(-5, 2, 0, MouseAction::LeftDown), Ev(-5, 2, 0, MouseAction::LeftUp)},
     true},
    {"a pause of 1 ms", {Ev(0, 1), Ev(1, 2)}, false},
    {"a pause after events at one time", {Ev(7, 1), Ev(7, 2), Ev(7, 3), Ev(8, 4)}, false},
    // The step across the top of the 32-bit range is a 1 ms pause.
    {"the step across the 32-bit wrap", {Ev(kLatest, 1), Ev(kEarliest, 2)}, false},
    // A time below its predecessor's waits until Esc: no flood.
    {"a time going back", {Ev(10, 1), Ev(10, 2), Ev(5, 3)}, false},
    {"a time exactly 2^31 ahead", {Ev(0, 1), Ev(kEarliest, 2)}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ScriptsThatTakeNoTime, ::testing::ValuesIn(kNoTimeCases), NameFromDescription());

// The result is an index from 0. In the first list both the third and the fourth script take no
// time, and the earlier one, index 2, is named. A step back from 9 to 8 is a very long pause, so
// that list has no such script.
TEST(FirstTakingNoTime, NamesTheFirstSuchScriptOfTheList) {
    const MouseScript timed = {Ev(0, 1), Ev(40, 2)};
    EXPECT_EQ(FirstTakingNoTime({timed, timed, {Ev(3, 1), Ev(3, 2)}, {}}), std::optional<std::size_t>(2));
    EXPECT_EQ(FirstTakingNoTime({{}, timed}), std::optional<std::size_t>(0));
    EXPECT_EQ(FirstTakingNoTime({timed, {Ev(9, 1), Ev(8, 2)}}), std::nullopt);
    EXPECT_EQ(FirstTakingNoTime({}), std::nullopt);
}

// Every way a play can end leaves no button down: what it pressed and did not release is
// released once, where the cursor is, after the play's last injection.
enum class Mode { SelectedOnce, SelectedLoop, RandomOnce, RandomLoop };

// One play of a script in a given mode, cut short by placements, by pauses or not at all. The
// expected calls include the releases that the play adds at its end.
struct HeldButtonCase {
    const char* name;
    Mode mode;
    MouseScript script;
    int stopAfterPlacements;  // negative: never
    int stopAfterPauses;      // negative: never
    std::vector<ReplayCall> expected;
};

void PrintTo(const HeldButtonCase& c, std::ostream* os) { *os << c.name; }

// Runs the same script through any of the four modes. The random ones get a list with just this
// script and a chooser that answers 0, so their calls can be compared with those of the selected
// modes.
void Play(Mode mode, const MouseScript& script, FakeReplayEnvironment& env) {
    const ScriptList scripts = {script};
    const IndexChooser first = [](std::int32_t) { return 0; };
    switch (mode) {
    case Mode::SelectedOnce: PlaySelectedOnce(script, env); break;
    case Mode::SelectedLoop: PlaySelectedLoop(script, env); break;
    case Mode::RandomOnce: PlayRandomOnce(scripts, 1, first, env); break;
    case Mode::RandomLoop: PlayRandomLoop(scripts, 1, first, env); break;
    }
}

class HeldButtonsAtTheEnd : public ::testing::TestWithParam<HeldButtonCase> {};

TEST_P(HeldButtonsAtTheEnd, AreReleasedOnceWhereTheCursorIs) {
    const HeldButtonCase& c = GetParam();
    FakeReplayEnvironment env;
    env.clock = Ms(100);
    // A negative number is passed on as it is and means no stop, while the placement limit below
    // is set only when the case asks for one.
    env.stopAfterPauses = c.stopAfterPauses;
    if (c.stopAfterPlacements >= 0) env.StopAfterPlacements(c.stopAfterPlacements);

    Play(c.mode, c.script, env);

    EXPECT_THAT(env.calls, ElementsAreArray(c.expected));
}

// The button is down from time 0 to 100, so a stop during either wait finds it held.
const MouseScript kDrag = {Ev(0, 1, 0, MouseAction::LeftDown), Ev(50, 2), Ev(100, 3, 0, MouseAction::LeftUp)};
// Ends with the right button down, so a release has to be added even when the play runs to its
// end.
const MouseScript kEndsPressed = {Ev(0, 1), Ev(10, 2, 0, MouseAction::RightDown)};
// The right button goes down before the left, so the order of the added releases cannot be
// mistaken for the order of the presses. The last event leaves a wait of 40 ms in which to stop.
const MouseScript kBothDown = {Ev(0, 1, 0, MouseAction::RightDown), Ev(0, 2, 0, MouseAction::LeftDown),
                               Ev(40, 3)};
// Two presses and one release; a play that counted presses would wrongly add a second release.
const MouseScript kPressedTwiceReleasedOnce = {Ev(0, 1, 0, MouseAction::LeftDown),
                                               Ev(0, 2, 0, MouseAction::LeftDown),
                                               Ev(0, 3, 0, MouseAction::LeftUp)};
// Every event has the same time, so only the order of the presses and releases matters here.
const MouseScript kRightDragEndsLeftHeld = {Ev(0, 1, 0, MouseAction::RightDown),
                                            Ev(0, 2, 0, MouseAction::RightUp),
                                            Ev(0, 3, 0, MouseAction::LeftDown)};

// The added release carries the time of the stop. In the looped drag, 130 pauses are 100 ms for
// the first pass and 30 in the second, so it comes at 100 + 130 = 230. A stop raised by a
// placement still lets that event's own press through: the fourth placement at 120 is followed by
// RightDown and then the added RightUp, both at 120.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldButtonsAtTheEnd,
    ::testing::Values(
        // Esc in the middle of a drag: the pending move is dropped, the press is undone.
        HeldButtonCase{"StopInADragOnce", Mode::SelectedOnce, kDrag, -1, 20,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), InjectAt(MouseAction::LeftUp, 120)}},
        HeldButtonCase{"StopInADragRandomOnce", Mode::RandomOnce, kDrag, -1, 70,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), PlaceAt(2, 0, 150),
                        InjectAt(MouseAction::LeftUp, 170)}},
        HeldButtonCase{"StopInADragSelectedLoop", Mode::SelectedLoop, kDrag, -1, 130,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), PlaceAt(2, 0, 150),
                        PlaceAt(3, 0, 200), InjectAt(MouseAction::LeftUp, 200), PlaceAt(1, 0, 200),
                        InjectAt(MouseAction::LeftDown, 200), InjectAt(MouseAction::LeftUp, 230)}},
        HeldButtonCase{"StopInADragRandomLoop", Mode::RandomLoop, kDrag, -1, 10,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), InjectAt(MouseAction::LeftUp, 110)}},
        // A script that ends with a press.
        HeldButtonCase{"EndsWithAPressOnce", Mode::SelectedOnce, kEndsPressed, -1, -1,
                       {PlaceAt(1, 0, 100), PlaceAt(2, 0, 110), InjectAt(MouseAction::RightDown, 110),
                        InjectAt(MouseAction::RightUp, 110)}},
        HeldButtonCase{"EndsWithAPressRandomOnce", Mode::RandomOnce, kEndsPressed, -1, -1,
                       {PlaceAt(1, 0, 100), PlaceAt(2, 0, 110), InjectAt(MouseAction::RightDown, 110),
                        InjectAt(MouseAction::RightUp, 110)}},
        // Between passes the script plays as recorded: its press stays down into the next pass,
        // which presses again; the one release comes after the stop.
        HeldButtonCase{"EndsWithAPressSelectedLoop", Mode::SelectedLoop, kEndsPressed, 4, -1,
                       {PlaceAt(1, 0, 100), PlaceAt(2, 0, 110), InjectAt(MouseAction::RightDown, 110),
                        PlaceAt(1, 0, 110), PlaceAt(2, 0, 120), InjectAt(MouseAction::RightDown, 120),
                        InjectAt(MouseAction::RightUp, 120)}},
        HeldButtonCase{"EndsWithAPressRandomLoop", Mode::RandomLoop, kEndsPressed, 4, -1,
                       {PlaceAt(1, 0, 100), PlaceAt(2, 0, 110), InjectAt(MouseAction::RightDown, 110),
                        PlaceAt(1, 0, 110), PlaceAt(2, 0, 120), InjectAt(MouseAction::RightDown, 120),
                        InjectAt(MouseAction::RightUp, 120)}},
        // Both held: each released once, left first.
        HeldButtonCase{"BothHeld", Mode::SelectedOnce, kBothDown, -1, 5,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::RightDown, 100), PlaceAt(2, 0, 100),
                        InjectAt(MouseAction::LeftDown, 100), InjectAt(MouseAction::LeftUp, 105),
                        InjectAt(MouseAction::RightUp, 105)}},
        // A button is down or up: one release undoes two presses, and nothing is added after it.
        HeldButtonCase{"PressedTwiceReleasedOnce", Mode::SelectedOnce, kPressedTwiceReleasedOnce, -1, -1,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), PlaceAt(2, 0, 100),
                        InjectAt(MouseAction::LeftDown, 100), PlaceAt(3, 0, 100),
                        InjectAt(MouseAction::LeftUp, 100)}},
        // The right button's release does not stand for the left one's.
        HeldButtonCase{"RightReleasedLeftHeld", Mode::SelectedOnce, kRightDragEndsLeftHeld, -1, -1,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::RightDown, 100), PlaceAt(2, 0, 100),
                        InjectAt(MouseAction::RightUp, 100), PlaceAt(3, 0, 100),
                        InjectAt(MouseAction::LeftDown, 100), InjectAt(MouseAction::LeftUp, 100)}},
        // A whole drag adds nothing.
        HeldButtonCase{"CompleteDragAddsNothing", Mode::RandomOnce, kDrag, -1, -1,
                       {PlaceAt(1, 0, 100), InjectAt(MouseAction::LeftDown, 100), PlaceAt(2, 0, 150),
                        PlaceAt(3, 0, 200), InjectAt(MouseAction::LeftUp, 200)}}),
    [](const ::testing::TestParamInfo<HeldButtonCase>& info) { return std::string(info.param.name); });

}  // namespace
