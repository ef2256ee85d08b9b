#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "mevtool/play/ConsoleStop.h"

using ::testing::ElementsAreArray;

// The order of the steps when mevtool.exe play's console gets a control event. Under Wine a
// process that is ended loses its held buttons with it, so only here can a test see that the
// handler of a close returns after the play has released them, and never waits without end.

namespace {

using namespace ConsoleControlValues;

enum class Play {
    None,                 // no play runs (before it starts or after it ended)
    ReleasesWhenStopped,  // the play releases what it holds once its stop is asked
    ReleasesAfterReturn,  // ... only once the handler has returned
    NeverReleases,        // stuck: the bound must end the wait
};

struct ConsoleCase {
    const char* name;
    std::uint32_t control;
    Play play;
    std::uint32_t boundMs;
    ConsoleAnswer answer;
    std::vector<std::string> steps;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

// The steps as the play's thread and the handler's take them.
class Steps {
public:
    void Add(const std::string& step) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(step);
    }
    std::vector<std::string> Taken() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

class ConsoleControlEvents : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleControlEvents, StopThePlayAndReturnOnlyWhenTheSystemMayEndTheProcess) {
    const ConsoleCase& c = GetParam();
    ConsoleStop stop;
    Steps steps;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopAsked = false;
    bool handlerReturned = false;

    std::thread play;
    if (c.play != Play::None) {
        stop.Attach([&] {
            steps.Add("stop asked");
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopAsked = true;
            }
            changed.notify_all();
        });
        play = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (c.play == Play::NeverReleases) return;
            // Woken by the handler's return as well, so a handler that asks no stop fails the
            // case rather than leaving the play waiting.
            changed.wait(lock, [&] { return c.play == Play::ReleasesWhenStopped ? stopAsked || handlerReturned
                                                                                : handlerReturned; });
            lock.unlock();
            steps.Add("play released");
            stop.Released();
        });
    }

    const ConsoleAnswer answer = stop.Answer(c.control, c.boundMs);
    steps.Add("handler returns");
    {
        std::lock_guard<std::mutex> lock(mutex);
        handlerReturned = true;
    }
    changed.notify_all();
    if (play.joinable()) play.join();

    EXPECT_EQ(answer, c.answer);
    EXPECT_THAT(steps.Taken(), ElementsAreArray(c.steps));
}

// A bound of a minute where the release comes: a handler that did not wait for it would return
// first, so the order shows it. Where no wait is due a wrong wait meets a short bound and says so.
const ConsoleCase kConsoleCases[] = {
    {"Ctrl+C stops the play and returns at once", kCtrlC, Play::ReleasesAfterReturn, 50, ConsoleAnswer::AtOnce,
     {"stop asked", "handler returns", "play released"}},
    {"Ctrl+Break stops the play and returns at once", kCtrlBreak, Play::ReleasesAfterReturn, 50,
     ConsoleAnswer::AtOnce, {"stop asked", "handler returns", "play released"}},
    {"closing the console returns once the play has released", kCtrlClose, Play::ReleasesWhenStopped, 60000,
     ConsoleAnswer::AfterRelease, {"stop asked", "play released", "handler returns"}},
    {"a logoff returns once the play has released", kCtrlLogoff, Play::ReleasesWhenStopped, 60000,
     ConsoleAnswer::AfterRelease, {"stop asked", "play released", "handler returns"}},
    {"a shutdown returns once the play has released", kCtrlShutdown, Play::ReleasesWhenStopped, 60000,
     ConsoleAnswer::AfterRelease, {"stop asked", "play released", "handler returns"}},
    {"closing returns at the bound when the release never comes", kCtrlClose, Play::NeverReleases, 50,
     ConsoleAnswer::AfterBound, {"stop asked", "handler returns"}},
    {"closing with no play returns at once", kCtrlClose, Play::None, 60000, ConsoleAnswer::AfterRelease,
     {"handler returns"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleControlEvents, ::testing::ValuesIn(kConsoleCases), NameFromDescription());

TEST(ConsoleStop, AfterThePlayHasReleasedNoStopIsAskedOfItAndACloseReturnsAtOnce) {
    ConsoleStop stop;
    int stopsAsked = 0;
    stop.Attach([&] { ++stopsAsked; });
    stop.Released();
    EXPECT_EQ(stop.Answer(kCtrlClose, 60000), ConsoleAnswer::AfterRelease);
    EXPECT_EQ(stopsAsked, 0);
}

TEST(ConsoleStop, WaitsWithinTheFiveSecondsTheSystemGivesAClose) {
    EXPECT_LT(kLongestReleaseWaitMs, 5000u);
    EXPECT_FALSE(EndsTheProcess(kCtrlC));
    EXPECT_FALSE(EndsTheProcess(kCtrlBreak));
}

}  // namespace
