/*
 * Runs the four playback modes against a fake environment with its own clock, so timing and
 * stopping can be checked exactly and without real waits. The modes place and inject events
 * through that environment and end early once its playing flag is false. The random modes also ask
 * a chooser for a script index, which ScriptedChooser supplies from a fixed list. Tests of the
 * looping modes must arrange a stop, by placements, pauses, a hook or a choice, or they would
 * never return.
 */
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

    // Choices count from 1, so 3 raises the stop during the third call. The environment is kept by
    // pointer and must outlive the chooser's use.
    void StopOnChoice(std::size_t choice, FakeReplayEnvironment& env) {
        m_stopOnChoice = choice;
        m_env = &env;
    }

    // The returned function captures this, so the chooser must stay alive and in place while it's
    // used.
    IndexChooser Bind() {
        return [this](std::int32_t count) {
            askedCounts.push_back(count);
            if (m_env != nullptr && askedCounts.size() >= m_stopOnChoice) m_env->playing = false;
            // The list starts again when it runs out, and it must not be empty. An index is
            // returned even when the stop was just raised, so the player has to check the flag
            // after choosing.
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
    env.clock = 300;
    const MouseScript current = {Ev(10, 1), Ev(20, 2, 0, MouseAction::LeftDown),
                                 Ev(20, 3, 0, MouseAction::LeftUp)};

    PlaySelectedOnce(current, env);

    // The first event's time of 10 is only a base: it's placed at once at 300, and time 20 falls
    // at 310. Events with equal times follow without a wait, and a button event is placed before
    // it's injected.
    EXPECT_THAT(env.calls, ElementsAre(PlaceAt(1, 0, 300), PlaceAt(2, 0, 310),
                                       InjectAt(MouseAction::LeftDown, 310), PlaceAt(3, 0, 310),
                                       InjectAt(MouseAction::LeftUp, 310)));
    EXPECT_TRUE(env.playing);
}

TEST(PlaySelectedLoop, StartsTheNextPassAtOnceAfterTheLastEvent) {
    FakeReplayEnvironment env;
    env.clock = 1000;
    env.StopAfterPlacements(7);
    const MouseScript current = {Ev(50, 1), Ev(60, 2), Ev(75, 3)};

    PlaySelectedLoop(current, env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(1, 2, 3, 1, 2, 3, 1));
    // Each pass takes 25 ms; its first event comes right after the previous last one.
    EXPECT_THAT(env.PlaceTimes(),
                ElementsAre(1000u, 1010u, 1025u, 1025u, 1035u, 1050u, 1050u));
    // Two full passes of 25 ms take 50 pauses, as a pause moves the fake clock on by 1 ms. The
    // seventh placement opens the third pass and stops it.
    EXPECT_EQ(env.pauses, 50);
}

TEST(PlaySelectedLoop, StopDuringAWaitEndsTheLoop) {
    FakeReplayEnvironment env;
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
    // The flag must be tested before the clock is first read.
    EXPECT_EQ(env.clockReads, 0);
}

TEST(PlaySelectedLoop, SeesTheBufferAsItIsAtEachPass) {
    FakeReplayEnvironment env;
    MouseScript current = {Ev(0, 1)};
    env.onPlace = [&current](FakeReplayEnvironment& e) {
        const std::size_t placed = e.PlacedXs().size();
        // The event added after the first placement must still play in the same pass, so the
        // player has to read the size afresh. Growing the vector can also move its storage, which
        // would invalidate an iterator held across the placement.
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
        // This runs right after 30 is placed; 31 can still follow only because the pass reads its
        // own copy.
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

    // The count is 2 although the list holds 3, so the chooser must be asked with 2.
    PlayRandomOnce(scripts, 2, chooser.Bind(), env);

    EXPECT_THAT(chooser.askedCounts, ElementsAre(2));
    EXPECT_THAT(env.PlacedXs(), ElementsAre(20));
}

TEST(PlayRandomLoop, PlaysTheChosenScriptsInTurnWithoutPausesBetweenThem) {
    FakeReplayEnvironment env;
    env.clock = 2000;
    const ScriptList scripts = {{Ev(0, 10), Ev(4, 11)}, {Ev(100, 20)}, {Ev(7, 30), Ev(9, 31)}};
    // Script 2 lasts 9 - 7 = 2 ms, so script 0 starts at 2002 and, lasting 4 ms, again at 2006.
    // Script 1 starts at once at 2010 although its event carries time 100.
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
    chooser.StopOnChoice(3, env);

    PlayRandomLoop(scripts, 2, chooser.Bind(), env);

    // The third choice returns index 0, yet its script isn't played because the stop came during
    // that choice.
    EXPECT_THAT(env.PlacedXs(), ElementsAre(10, 20));
    EXPECT_EQ(chooser.askedCounts.size(), 3u);
}

TEST(PlayRandomLoop, AllEmptyScriptsReplayNothingAndKeepChoosingUntilStopped) {
    FakeReplayEnvironment env;
    const ScriptList scripts = {{}, {}, {}};
    ScriptedChooser chooser({0, 2, 1});
    // Empty scripts offer no placement or wait at which to stop, so the loop itself must test the
    // flag between choices.
    chooser.StopOnChoice(500, env);

    PlayRandomLoop(scripts, 3, chooser.Bind(), env);

    EXPECT_THAT(env.calls, IsEmpty());
    // The size is checked as well because Each also accepts an empty container.
    EXPECT_EQ(chooser.askedCounts.size(), 500u);
    EXPECT_THAT(chooser.askedCounts, Each(Eq(3)));
}

TEST(PlayRandomLoop, StoppedBeforeTheStartChoosesNothing) {
    FakeReplayEnvironment env;
    env.playing = false;
    const ScriptList scripts = {{Ev(0, 10)}};
    ScriptedChooser chooser({0});

    PlayRandomLoop(scripts, 1, chooser.Bind(), env);

    EXPECT_THAT(chooser.askedCounts, IsEmpty());
    EXPECT_THAT(env.calls, IsEmpty());
}

TEST(PlayRandomLoop, StopDuringAScriptEndsTheLoopWithoutAnotherChoice) {
    FakeReplayEnvironment env;
    // The stop falls 5 ms into the 50 ms wait, so event 11 is never placed.
    env.stopAfterPauses = 5;
    const ScriptList scripts = {{Ev(0, 10), Ev(50, 11)}};
    ScriptedChooser chooser({0});

    PlayRandomLoop(scripts, 1, chooser.Bind(), env);

    EXPECT_THAT(env.PlacedXs(), ElementsAre(10));
    EXPECT_THAT(chooser.askedCounts, ElementsAre(1));
}

}  // namespace
