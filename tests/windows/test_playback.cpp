#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "framework/UniqueOwner.h"
#include "framework/WinApp.h"
#include "player/RandomIndex.h"
#include "player/SystemReplayEnvironment.h"
#include "tests/windows/DialogTestSupport.h"
#include "tests/windows/MessageRecorder.h"
#include "tests/windows/WatcherLog.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

int g_threadsStarted = 0;
bool StartNoThread(AFX_THREADPROC, LPVOID) {
    ++g_threadsStarted;
    return false;
}
HHOOK FailKeyboardHook(int, HOOKPROC) { return nullptr; }

class PlaybackTest : public MainDialogTest {
protected:
    void SetUp() override { g_threadsStarted = 0; }
    void TearDown() override { dlg.RequestPlaybackStop(); }
    static void ExpectIdle(CPelagonDlg& d) {
        EXPECT_FALSE(g_playing);
        EXPECT_EQ(d.m_keyboardHook.get(), nullptr);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(d.m_osd.IsWindowVisible());
    }
};

TEST_F(PlaybackTest, SelectedScriptPlaysTheBufferAndTheDialogReturns) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        d.m_current = {{0, 40, 50, MouseAction::Move}, {30, 123, 87, MouseAction::Move}};
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_TRUE(d.m_osd.IsWindowVisible());
        EXPECT_EQ(d.m_osd.m_text, L"Play (Esc to stop)");
        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        ExpectIdle(d);
        POINT cursor;
        ::GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, 123);
        EXPECT_EQ(cursor.y, 87);
    });
}

// Counts how often the cursor arrives at `spot` while the dialog's loop runs, sampling
// it about every millisecond for `ms` milliseconds.
int CountArrivalsAt(POINT spot, DWORD ms) {
    const DWORD start = ::GetTickCount();
    bool there = false;
    int arrivals = 0;
    MSG message;
    while (::GetTickCount() - start < ms) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        POINT cursor;
        ::GetCursorPos(&cursor);
        const bool now = cursor.x == spot.x && cursor.y == spot.y;
        if (now && !there) ++arrivals;
        there = now;
        ::Sleep(1);
    }
    return arrivals;
}

// Three places 60 ms apart: the middle one holds the cursor for 60 ms in every pass,
// while the next pass's first event follows the last one at once.
MouseScript ThreeSpotScript(std::int32_t base) {
    return {{0, base, 100, MouseAction::Move}, {60, base + 10, 110, MouseAction::Move},
            {120, base + 20, 120, MouseAction::Move}};
}

// The two repeat commands, which the dialog keeps hidden: the selected script, or a script
// chosen at random from the list.
struct RepeatCase {
    const char* name;
    int command;
    MouseScript current;
    ScriptList scripts;
    POINT middle;  // the middle spot of the script that plays
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatCommand : public PlaybackTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatCommand, PlaysAgainUntilStopped) {
    const RepeatCase& c = GetParam();
    RunInsideMainDialog(dlg, [&c](CPelagonDlg& d) {
        d.m_current = c.current;
        d.m_scripts = c.scripts;
        d.SendMessage(WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
        EXPECT_FALSE(d.IsWindowVisible());
        // A pass lasts 120 ms; one played once would reach the middle once.
        const int arrivals = CountArrivalsAt(c.middle, 700);
        EXPECT_GE(arrivals, 3);
        EXPECT_TRUE(g_playing);
        EXPECT_FALSE(d.IsWindowVisible());
        EXPECT_TRUE(PressEscInPlaybackHook());
        ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
        ExpectIdle(d);
        EXPECT_EQ(d.m_current, c.current);
        EXPECT_EQ(d.m_scriptCount, static_cast<int>(c.scripts.size()));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RepeatCommand,
    ::testing::Values(RepeatCase{"the_selected_script", IDC_LOOP_SELECTED, ThreeSpotScript(300), {}, {310, 110}},
                      // Two entries, so each pass draws; a list holding a script that takes no
                      // time is refused (below).
                      RepeatCase{"a_script_at_random", IDC_LOOP_RANDOM, {},
                                 {ThreeSpotScript(500), ThreeSpotScript(500)}, {510, 110}}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// A repeat would replay a script that takes no time without a pause, flooding the desktop with
// its clicks; both repeat commands refuse it silently, and the commands that play once do not.
TEST_F(PlaybackTest, RepeatCommandsRefuseAScriptThatTakesNoTimeSilently) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        MessageRecorder messages;
        d.m_startThread = &StartNoThread;
        d.m_current = {{5, 40, 50, MouseAction::Move}, {5, 41, 50, MouseAction::Move}};
        d.m_scripts = {ThreeSpotScript(300), MouseScript{}};
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOOP_SELECTED, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOOP_RANDOM, BN_CLICKED), 0);
        EXPECT_EQ(g_threadsStarted, 0);
        EXPECT_TRUE(messages.Texts().empty());
        ExpectIdle(d);

        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_RANDOM, BN_CLICKED), 0);
        EXPECT_EQ(g_threadsStarted, 2);
        // A script that takes time is repeated, whatever the list holds.
        d.m_current = ThreeSpotScript(300);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOOP_SELECTED, BN_CLICKED), 0);
        EXPECT_EQ(g_threadsStarted, 3);
        EXPECT_TRUE(messages.Texts().empty());
        ExpectIdle(d);
    });
}

TEST_F(PlaybackTest, RefusalsWithNothingToPlay) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        MessageRecorder messages;
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_RANDOM, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOOP_RANDOM, BN_CLICKED), 0);
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(d.m_scriptCount, 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOOP_SELECTED, BN_CLICKED), 0);
        EXPECT_THAT(messages.Texts(), ElementsAre(L"No events to play!"));
        ExpectIdle(d);
    });
}

TEST_F(PlaybackTest, KeyboardHookFailureIsWoundBackAndSaysWhy) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        MessageRecorder messages;
        d.m_installHook = &FailKeyboardHook;
        d.m_startThread = &StartNoThread;
        d.m_current = {{0, 1, 1, MouseAction::Move}};
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
        EXPECT_THAT(messages.Texts(), ElementsAre(L"Failed to set keyboard hook!"));
        EXPECT_EQ(g_threadsStarted, 0);
        ExpectIdle(d);
    });
}

TEST_F(PlaybackTest, WorkerThatCannotStartIsWoundBackSilently) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        MessageRecorder messages;
        d.m_startThread = &StartNoThread;
        d.m_scripts = {MouseScript{{0, 1, 1, MouseAction::Move}}};
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_RANDOM, BN_CLICKED), 0);
        EXPECT_EQ(g_threadsStarted, 1);
        EXPECT_TRUE(messages.Texts().empty());
        ExpectIdle(d);
    });
}

// The benchmark times a play's stop from these moments: each told when it happens, the end's
// after each of its steps in their order, and no recorded events.
enum class PlayEnd { ScriptsEnd, Esc, Quit };

struct WatchedPlayCase {
    const char* name;
    PlayEnd end;
    std::vector<std::string> lines;
};
void PrintTo(const WatchedPlayCase& c, std::ostream* os) { *os << c.name; }

class WatchedPlayback : public PlaybackTest, public ::testing::WithParamInterface<WatchedPlayCase> {};

TEST_P(WatchedPlayback, WatcherIsToldOfTheWorkersEndAndOfTheEndsSteps) {
    const WatchedPlayCase& c = GetParam();
    WatcherLog watcher(dlg);
    RunInsideMainDialog(
        dlg,
        [&c](CPelagonDlg& d) {
            // Ended by Esc or Quit long before its second event.
            const std::int32_t second = c.end == PlayEnd::ScriptsEnd ? 30 : 60000;
            d.m_current = {{0, 40, 50, MouseAction::Move}, {second, 123, 87, MouseAction::Move}};
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY_SELECTED, BN_CLICKED), 0);
            EXPECT_TRUE(g_playing);
            if (c.end == PlayEnd::Quit) {
                PumpMessages(100);
                d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
            if (c.end == PlayEnd::Esc) {
                PumpMessages(100);
                EXPECT_TRUE(PressEscInPlaybackHook());
            }
            ASSERT_TRUE(WaitForPlaybackEnd(d, 5000));
            ExpectIdle(d);
        },
        /*endAfterBody=*/c.end != PlayEnd::Quit);
    EXPECT_THAT(watcher.Lines(), ElementsAreArray(c.lines));
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, WatchedPlayback,
    ::testing::Values(
        WatchedPlayCase{"the_script_ends",
                        PlayEnd::ScriptsEnd,
                        {"worker ends", "end of playback begins", "StopWorker done, playback, 0 events in 0",
                         "HideCaption done, playback, 0 events in 0", "ShowDialog done, playback, 0 events in 0",
                         "BringToFront done, playback, 0 events in 0", "RemoveHooks done, playback, 0 events in 0",
                         "end of playback done"}},
        WatchedPlayCase{"Esc",
                        PlayEnd::Esc,
                        {"Esc seen", "worker ends", "end of playback begins",
                         "StopWorker done, playback, 0 events in 0", "HideCaption done, playback, 0 events in 0",
                         "ShowDialog done, playback, 0 events in 0", "BringToFront done, playback, 0 events in 0",
                         "RemoveHooks done, playback, 0 events in 0", "end of playback done"}},
        WatchedPlayCase{"Quit",
                        PlayEnd::Quit,
                        {"worker ends", "end of playback for quit begins",
                         "StopWorker done, playback for quit, 0 events in 0",
                         "HideCaption done, playback for quit, 0 events in 0",
                         "ShowDialog done, playback for quit, 0 events in 0",
                         "BringToFront done, playback for quit, 0 events in 0",
                         "RemoveHooks done, playback for quit, 0 events in 0", "end of playback for quit done"}}),
    [](const ::testing::TestParamInfo<WatchedPlayCase>& info) { return std::string(info.param.name); });

TEST(PlaybackClock, CounterBecomesNanoseconds) {
    struct Case {
        std::uint64_t counter;
        std::uint64_t frequency;
        std::int64_t ns;
    };
    const Case cases[] = {
        // 10 MHz, the counter of Wine and of most Windows machines: 100 ns a count.
        {0, 10000000, 0},
        {1, 10000000, 100},
        {109000, 10000000, 10900000},
        // Where a 32-bit millisecond tick wrapped, the clock runs on.
        {4294967296ull * 10000 + 5, 10000000, 4294967296000500ll},
        // A count at 3 MHz is 333.3 ns: rounded down.
        {1, 3000000, 333},
        {3000001, 3000000, 1000000333},
        // 90 years at 3 GHz: counter * 10^9 would overflow long before.
        {8517600000000000000ull, 3000000000ull, 2839200000000000000ll},
    };
    for (const Case& c : cases) EXPECT_EQ(CounterToNanoseconds(c.counter, c.frequency), c.ns) << c.counter;
}

TEST(PlaybackClock, WaitLengthRunsToTheFirstCounterValueOfTheDueInstant) {
    struct Case {
        std::int64_t dueNs;
        std::uint64_t now;
        std::uint64_t frequency;
        std::int64_t hundredNs;
    };
    const Case cases[] = {
        // At 10 MHz a count is 100 ns: a release at 10.9 ms and a pause of 1 ms wait for
        // 11.9 ms exactly, not for 11 or 12.
        {11900000, 109000, 10000000, 10000},
        {11900000, 118999, 10000000, 1},
        {11900000, 119000, 10000000, 0},
        {11900000, 150000, 10000000, 0},
        // A due instant inside a count waits to the count after it.
        {11900050, 109000, 10000000, 10001},
        // At 3 MHz the instant 1 ms begins at count 3,000, and a count is 3.33 units of
        // 100 ns: the length is rounded up, so the timer never ends before the instant.
        {1000000, 2999, 3000000, 4},
        {1000000, 2000, 3000000, 3334},
        {1000001, 2000, 3000000, 3337},
        // 49.7 days of waiting, a time that went back: no overflow at 3 GHz either.
        {(4294967295ll + 1000) * 1000000, 1000ull * 3000000, 3000000000ull, 42949672950000ll},
        // Late in a long uptime the split keeps dueNs * frequency from overflowing.
        {2839200000000000000ll, 8517600000000000000ull - 3000000, 3000000000ull, 10000},
        {2839200000000000000ll, 8517600000000000001ull, 3000000000ull, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HundredNanosecondsUntil(c.dueNs, c.now, c.frequency), c.hundredNs)
            << c.dueNs << " ns from " << c.now << " at " << c.frequency;
    }
}

// A manual-reset event, as the dialog's stop is, and the flag beside it.
struct StopForTest {
    std::atomic<bool> playing{true};
    UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

int g_armCalls = 0;
bool CountArms(HANDLE timer, LONGLONG due) {
    ++g_armCalls;
    return SystemReplayEnvironment::ArmWaitableTimer(timer, due);
}

TEST(PlaybackClock, AWaitIsOneTimerForTheWholeDelay) {
    StopForTest stop;
    SystemReplayEnvironment env(stop.playing, stop.event.get());
    // Wine has the high-resolution waitable timer, as Windows 10 1803 and later do.
    ASSERT_TRUE(env.UsesHighResolutionTimer());
    g_armCalls = 0;
    env.m_armTimer = &CountArms;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t start = env.Now();
        env.Wait(start + 60000000);
        const std::int64_t elapsed = env.Now() - start;
        std::printf("a wait of 60 ms took %.3f ms\n", static_cast<double>(elapsed) / 1e6);
        // Never early: the timer is armed for the instant; a timer of 1 ms lasts 1.25 to
        // 1.5 ms under Wine.
        EXPECT_GE(elapsed, 60000000);
        EXPECT_LE(elapsed, 200000000);
    }
    // Steps of a millisecond would have armed it 180 times.
    EXPECT_EQ(g_armCalls, 3);
    EXPECT_FALSE(env.RaisedTimerResolution());
}

DWORD WINAPI StopAfter50Ms(LPVOID parameter) {
    auto* stop = static_cast<StopForTest*>(parameter);
    ::Sleep(50);
    stop->playing = false;
    ::SetEvent(stop->event.get());
    return 0;
}

TEST(PlaybackClock, TheStopEndsAWaitAtOnce) {
    StopForTest stop;
    SystemReplayEnvironment env(stop.playing, stop.event.get());
    const UniqueHandle stopper(::CreateThread(nullptr, 0, &StopAfter50Ms, &stop, 0, nullptr));
    ASSERT_TRUE(stopper);
    const std::int64_t start = env.Now();
    env.Wait(start + 10000000000);
    const std::int64_t elapsed = env.Now() - start;
    ::WaitForSingleObject(stopper.get(), INFINITE);
    EXPECT_FALSE(env.Playing());
    EXPECT_GE(elapsed, 40000000);
    EXPECT_LE(elapsed, 2000000000) << "the wait ran on past the stop";
}

int g_armAttempts = 0;
bool FailToArm(HANDLE, LONGLONG) {
    ++g_armAttempts;
    return false;
}

TEST(PlaybackClock, AWaitWhoseTimerCannotBeArmedSleepsOneStepAtARaisedResolution) {
    StopForTest stop;
    SystemReplayEnvironment env(stop.playing, stop.event.get());
    ASSERT_TRUE(env.UsesHighResolutionTimer());
    // With the timer there, nothing needed the resolution raised so far.
    EXPECT_FALSE(env.RaisedTimerResolution());
    g_armAttempts = 0;
    env.m_armTimer = &FailToArm;
    const std::int64_t start = env.Now();
    for (int i = 0; i < 100; ++i) env.Wait(env.Now() + 1000000000);
    const std::int64_t elapsed = env.Now() - start;
    EXPECT_EQ(g_armAttempts, 100);
    // Sleep(1) at the default resolution lasts a whole system tick on Windows (Wine's
    // Sleep(1) lasts about 1 ms either way, so only the state can show it here). Steps of
    // 10 ms or 15.6 ms would take 1,000 or 1,560 ms; 5 ms a step leaves room for a loaded
    // machine, and a wait of the whole 1,000 ms asked would take 100 s.
    EXPECT_TRUE(env.RaisedTimerResolution());
    EXPECT_GE(elapsed, 90000000);
    EXPECT_LE(elapsed, 500000000);
}

// The naps of a wait's last stretch, as the wait asks for them.
std::vector<LONGLONG> g_napIntervals;
SystemReplayEnvironment::DelayExecutionFunction g_realDelay = nullptr;
LONG NTAPI CountNaps(BOOLEAN alertable, PLARGE_INTEGER interval) {
    g_napIntervals.push_back(alertable ? 0 : interval->QuadPart);
    return g_realDelay(alertable, interval);
}
LONG NTAPI NapATimerPeriod(BOOLEAN, PLARGE_INTEGER interval) {
    g_napIntervals.push_back(interval->QuadPart);
    ::Sleep(16);
    return 0;
}
LONG NTAPI NapFails(BOOLEAN, PLARGE_INTEGER interval) {
    g_napIntervals.push_back(interval->QuadPart);
    return static_cast<LONG>(0xC0000002L);  // STATUS_NOT_IMPLEMENTED
}

TEST(PlaybackClock, TheLastStretchIsNappedUnalertablyInShortNaps) {
    StopForTest stop;
    SystemReplayEnvironment env(stop.playing, stop.event.get());
    ASSERT_NE(env.m_delayExecution, nullptr) << "ntdll has no NtDelayExecution";
    g_realDelay = env.m_delayExecution;
    g_napIntervals.clear();
    env.m_delayExecution = &CountNaps;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t start = env.Now();
        env.Wait(start + 20000000);
        EXPECT_GE(env.Now() - start, 20000000);
    }
    // The first wait arms the timer the whole bound early, and Wine's ends well within it, so
    // at least that wait has a stretch to nap.
    ASSERT_GE(g_napIntervals.size(), 1u);
    for (const LONGLONG interval : g_napIntervals) {
        // Relative, unalertable, and between the shortest nap worth it and the longest allowed.
        EXPECT_LE(interval, -kMinNapNs / 100);
        EXPECT_GE(interval, -kMaxNapNs / 100);
    }
}

TEST(PlaybackClock, NapsThatLastATimerPeriodOrFailAreLeftForYields) {
    struct Case {
        SystemReplayEnvironment::DelayExecutionFunction nap;
        std::size_t napsTried;
    };
    // Three naps a timer period late in a row give the naps up for the rest of the play; one
    // refused nap does.
    const Case cases[] = {{&NapATimerPeriod, static_cast<std::size_t>(kLateNapsToGiveUp)}, {&NapFails, 1}};
    for (const Case& c : cases) {
        StopForTest stop;
        SystemReplayEnvironment env(stop.playing, stop.event.get());
        g_napIntervals.clear();
        env.m_delayExecution = c.nap;
        // Pauses within the first lead never arm the timer: each is one stretch, and its first nap
        // ends it when the nap runs long. Yields carry the others to their instants.
        for (int i = 0; i < 10; ++i) {
            const std::int64_t start = env.Now();
            env.Wait(start + 900000);
            EXPECT_GE(env.Now() - start, 900000);
        }
        EXPECT_EQ(g_napIntervals.size(), c.napsTried);
    }
}

// The thread that plays does so in a per-monitor DPI context, so that a recorded point is
// where the cursor goes on every monitor; Wine does not scale per monitor, so only the
// context itself can be seen here.
struct DpiSeen {
    DPI_AWARENESS before = DPI_AWARENESS_INVALID;
    DPI_AWARENESS during = DPI_AWARENESS_INVALID;
    DPI_AWARENESS after = DPI_AWARENESS_INVALID;
};

DPI_AWARENESS ThreadAwareness() {
    return ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
}

DWORD WINAPI PlayOnANewThread(LPVOID parameter) {
    auto* seen = static_cast<DpiSeen*>(parameter);
    // Pelagon's own context, whatever Wine gives a thread of this program by default.
    ::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    seen->before = ThreadAwareness();
    {
        StopForTest stop;
        SystemReplayEnvironment env(stop.playing, stop.event.get());
        seen->during = ThreadAwareness();
    }
    seen->after = ThreadAwareness();
    return 0;
}

TEST(PlaybackDpi, ThePlayingThreadPlacesInPerMonitorCoordinatesForAsLongAsItPlays) {
    DpiSeen seen;
    const UniqueHandle thread(::CreateThread(nullptr, 0, &PlayOnANewThread, &seen, 0, nullptr));
    ASSERT_TRUE(thread);
    ::WaitForSingleObject(thread.get(), INFINITE);
    EXPECT_EQ(seen.before, DPI_AWARENESS_SYSTEM_AWARE);
    EXPECT_EQ(seen.during, DPI_AWARENESS_PER_MONITOR_AWARE);
    EXPECT_EQ(seen.after, seen.before);
}

// The seed of one run, printed by a child copy of this executable.
TEST(RandomSeed, DISABLED_PrintSeed) { std::printf("seed=%u\n", MakeRandomSeed()); }

std::string RunSelfForSeed() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=RandomSeed.DISABLED_PrintSeed --gtest_also_run_disabled_tests";
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!::CreatePipe(&readHandle, &writeHandle, &inherit, 0)) return {};
    const UniqueHandle readEnd(readHandle);
    UniqueHandle writeEnd(writeHandle);
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION process{};
    BOOL started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &process);
    // The child holds its own copy; with this one gone, the read ends when the child does.
    writeEnd.reset();
    std::string output;
    if (started) {
        const UniqueHandle child(process.hProcess);
        const UniqueHandle childThread(process.hThread);
        char buffer[512];
        DWORD got = 0;
        while (::ReadFile(readEnd.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
        ::WaitForSingleObject(child.get(), 10000);
    }
    const std::size_t at = output.find("seed=");
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

TEST(RandomSeed, DiffersBetweenRuns) {
    const std::string first = RunSelfForSeed();
    const std::string second = RunSelfForSeed();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
}

}  // namespace
