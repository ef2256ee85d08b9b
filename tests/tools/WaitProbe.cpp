// Measures how late the ways a thread can wait for an instant end, on the performance counter:
// the high-resolution waitable timer (relative and absolute due times, alone and with an
// event beside it as the player waits), Sleep, NtDelayExecution, a wait's own timeout, and the
// timer armed early with the rest yielded, and the player's own wait. One line per way and pause: how many, then the
// median, 90th and 99th percentile and largest lateness in microseconds.
//
//   WaitProbe [ROUNDS [LEAD_US [WAYS]]]
// ROUNDS scales the number of waits per pause (default 1), LEAD_US is the fixed lead of
// "timer-early+yield" (default 1000), WAYS a comma-separated list of the ways to run.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "player/SystemReplayEnvironment.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// For SDK headers that do not define the flag yet; whether the running system accepts it shows
// when the timer is created.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Counter ticks per second. The conversions below divide or multiply by it, so wmain sets it
// before anything is measured; the 1 only keeps the divisor from being zero.
LONGLONG g_frequency = 1;

LONGLONG CounterNow() {
    LARGE_INTEGER value;
    ::QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// Negative when `to` lies before `from`. With a counter of 10 MHz, 25 ticks are 2.5 microseconds.
double MicrosecondsBetween(LONGLONG from, LONGLONG to) {
    return static_cast<double>(to - from) * 1e6 / static_cast<double>(g_frequency);
}

// The reverse conversion, rounded to the nearest tick: at 10 MHz a pause of 100 microseconds is
// 1000 ticks.
LONGLONG CounterAfter(LONGLONG from, double microseconds) {
    return from + static_cast<LONGLONG>(microseconds * static_cast<double>(g_frequency) / 1e6 + 0.5);
}

using NtDelayExecutionFunction = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);
// Looked up at run time, and null if ntdll has no such export; Ways then leaves out the two ways
// that call it.
NtDelayExecutionFunction g_ntDelay = nullptr;

// One timer and one event serve all ways, which works because the ways run one after another on
// one thread.
HANDLE g_timer = nullptr;
HANDLE g_event = nullptr;
// Stays true for the whole run; the player's environment is constructed with it.
std::atomic<bool> g_playing{true};
// Points at a local object of wmain, so the player's way may run only while wmain does.
SystemReplayEnvironment* g_player = nullptr;

void ArmRelative(double microseconds) {
    LARGE_INTEGER due;
    // A negative due time means relative, in units of 100 ns: 100 microseconds become -1000. If
    // the instant has already passed, the value is zero or positive, which the system takes as an
    // absolute time in the distant past, so the timer fires at once.
    due.QuadPart = -static_cast<LONGLONG>(microseconds * 10.0 + 0.5);
    ::SetWaitableTimer(g_timer, &due, 0, nullptr, nullptr, FALSE);
}

// Each way waits from `start` until `start` + `microseconds` as closely as it can, and
// returns the counter when it was back; `yields` counts the yields it made.
struct Way {
    const char* name;
    // The caller reads the counter itself after the call, so the measured lateness includes the
    // way back through this function object.
    std::function<void(LONGLONG start, double microseconds, long& yields)> wait;
};

// Makes no yield at all if `due` has passed. SwitchToThread returns at once when no other thread
// is ready, so this loop can keep a processor busy until the end.
void YieldUntil(LONGLONG due, long& yields) {
    while (CounterNow() < due) {
        ::SwitchToThread();
        ++yields;
    }
}

// Each way except the pure yield first takes off the time gone since `start`, so the cost of
// getting there does not add to the pause. `lead` is copied into its lambda, which outlives this
// call.
std::vector<Way> Ways(double lead) {
    std::vector<Way> ways;
    ways.push_back({"timer-relative", [](LONGLONG start, double us, long&) {
                        ArmRelative(us - MicrosecondsBetween(start, CounterNow()));
                        ::WaitForSingleObject(g_timer, INFINITE);
                    }});
    // The wait ends as soon as either object is signalled; no code here sets the event, so the
    // timer is expected to end it.
    ways.push_back({"timer-relative+event", [](LONGLONG start, double us, long&) {
                        ArmRelative(us - MicrosecondsBetween(start, CounterNow()));
                        const HANDLE either[] = {g_event, g_timer};
                        ::WaitForMultipleObjects(2, either, FALSE, INFINITE);
                    }});
    ways.push_back({"timer-absolute", [](LONGLONG start, double us, long&) {
                        FILETIME wall;
                        ::GetSystemTimePreciseAsFileTime(&wall);
                        // Read right after the wall clock, so both stand for nearly the same
                        // moment; the time still left is added to that wall time.
                        const LONGLONG now = CounterNow();
                        LARGE_INTEGER due;
                        // The two halves of the FILETIME make one count of 100 ns units, and a
                        // positive due time is absolute. A change of the system clock during the
                        // wait would therefore shift its end.
                        due.QuadPart = (static_cast<LONGLONG>(wall.dwHighDateTime) << 32 | wall.dwLowDateTime) +
                                       static_cast<LONGLONG>((us - MicrosecondsBetween(start, now)) * 10.0 + 0.5);
                        ::SetWaitableTimer(g_timer, &due, 0, nullptr, nullptr, FALSE);
                        ::WaitForSingleObject(g_timer, INFINITE);
                    }});
    ways.push_back({"event-timeout-ms", [](LONGLONG start, double us, long&) {
                        // The timeout takes whole milliseconds and is rounded up so that it does
                        // not end too early by design: a pause of 100 microseconds asks for 1 ms,
                        // which makes it late by most of that.
                        const double left = us - MicrosecondsBetween(start, CounterNow());
                        ::WaitForSingleObject(g_event, static_cast<DWORD>((left + 999) / 1000));
                    }});
    ways.push_back({"sleep-ms", [](LONGLONG start, double us, long&) {
                        const double left = us - MicrosecondsBetween(start, CounterNow());
                        ::Sleep(static_cast<DWORD>((left + 999) / 1000));
                    }});
    if (g_ntDelay != nullptr) {
        ways.push_back({"ntdelay-relative", [](LONGLONG start, double us, long&) {
                            LARGE_INTEGER due;
                            due.QuadPart = -static_cast<LONGLONG>((us - MicrosecondsBetween(start, CounterNow())) * 10.0 + 0.5);
                            // Zero or a positive value would not be a relative delay, so a pause
                            // that is already over returns without a call.
                            if (due.QuadPart < 0) g_ntDelay(FALSE, &due);
                        }});
        ways.push_back({"ntdelay-alertable", [](LONGLONG start, double us, long&) {
                            LARGE_INTEGER due;
                            due.QuadPart = -static_cast<LONGLONG>((us - MicrosecondsBetween(start, CounterNow())) * 10.0 + 0.5);
                            // TRUE makes the delay alertable: an APC queued to this thread could
                            // end it early.
                            if (due.QuadPart < 0) g_ntDelay(TRUE, &due);
                        }});
    }
    ways.push_back({"timer-early+yield", [lead](LONGLONG start, double us, long& yields) {
                        // With the default lead of 1000, a pause of 5000 sleeps on the timer for
                        // about 4000 microseconds and yields through the rest. Pauses of 1000 or
                        // less skip the timer and only yield.
                        const double left = us - lead - MicrosecondsBetween(start, CounterNow());
                        if (left > 0) {
                            ArmRelative(left);
                            const HANDLE either[] = {g_event, g_timer};
                            ::WaitForMultipleObjects(2, either, FALSE, INFINITE);
                        }
                        YieldUntil(CounterAfter(start, us), yields);
                    }});
    // The player's clock counts nanoseconds, hence the factor 1000. The time since `start` is
    // subtracted first: 5 microseconds into a pause of 1000, the due time is Now() - 5000 +
    // 1000000.
    ways.push_back({"player-wait", [](LONGLONG start, double us, long&) {
                        // As the replay loop waits: again while the instant is not reached.
                        const std::int64_t due = g_player->Now() - static_cast<std::int64_t>(
                                                     MicrosecondsBetween(start, CounterNow()) * 1000) +
                                                 static_cast<std::int64_t>(us * 1000);
                        while (g_player->Now() < due) g_player->Wait(due);
                    }});
    ways.push_back({"yield-only", [](LONGLONG start, double us, long& yields) {
                        YieldUntil(CounterAfter(start, us), yields);
                    }});
    return ways;
}

// Takes a copy, because sorting must not disturb the caller's order, and picks the nearest rank:
// of 100 values, share 0.9 gives 89.1 + 0.5, so index 89. At least one value is needed, as size()
// - 1 wraps around for none.
double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // _wtof gives 0 for text that is not a number; the table below still makes two waits per pause
    // then.
    const double rounds = argc > 1 ? _wtof(argv[1]) : 1.0;
    const double lead = argc > 2 ? _wtof(argv[2]) : 1000.0;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    g_frequency = frequency.QuadPart;
    // The step through void* avoids the warning some compilers give for casts between unlike
    // function types.
    g_ntDelay = reinterpret_cast<NtDelayExecutionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    // Without the manual-reset flag, a wait that ends on the timer also resets it, so no signal is
    // left for the next way.
    g_timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    g_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_timer == nullptr || g_event == nullptr) {
        std::fprintf(stderr, "WaitProbe: no high-resolution timer (%lu)\n", ::GetLastError());
        return 2;
    }

    // Shares g_event with the ways above and lives until wmain returns, after the last use of
    // g_player.
    SystemReplayEnvironment player(g_playing, g_event);
    g_player = &player;
    const char* only = nullptr;
    char onlyName[64] = {};
    if (argc > 3) {
        // Way names are narrow strings, so the argument is converted for comparison; at most 63
        // characters are kept.
        std::snprintf(onlyName, sizeof(onlyName), "%ls", argv[3]);
        only = onlyName;
    }

    // "mix": pauses in the benchmark's mix, each after a cursor move as the player makes, counted
    // from the previous release; the old wait and the player's, with the processor time each took.
    if (only != nullptr && std::string(only) == "mix") {
        // The twelve pauses add up to 416 ms, so the 600 waits of one round, 50 times the list,
        // take at least 20.8 s for each of the two ways.
        const double mix[] = {1000, 1000, 1000, 5000, 5000, 5000, 16000, 16000, 16000, 50000, 50000, 250000};
        for (const char* name : {"timer-relative+event", "player-wait"}) {
            for (const Way& way : Ways(lead)) {
                if (std::string(way.name) != name) continue;
                std::vector<double> late;
                long yields = 0;
                FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
                ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernelBefore, &userBefore);
                LONGLONG release = CounterNow();
                const int count = static_cast<int>(600 * rounds);
                for (int i = 0; i < count; ++i) {
                    // 7 and 12 share no factor, so each run of twelve waits uses each entry once
                    // but in mixed order: 1000, 16000, 1000, 50000, 5000, 250000 and so on.
                    const double pause = mix[(i * 7) % 12];
                    ::SetCursorPos(100 + i % 500, 100 + (i * 3) % 400);
                    way.wait(release, pause, yields);
                    const LONGLONG now = CounterNow();
                    late.push_back(MicrosecondsBetween(CounterAfter(release, pause), now));
                    // The next pause counts from the real return and not from the planned instant,
                    // so one late wait does not shorten the next. The cursor move then falls
                    // inside the pause.
                    release = now;
                }
                ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernelAfter, &userAfter);
                auto ticks = [](const FILETIME& t) { return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime); };
                // Thread times are in units of 100 ns, so 1e4 of them make a millisecond; kernel
                // and user time are added up.
                const double cpuMs = (ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore)) / 1e4;
                std::printf("mix %-22s count %d late median %.1f p90 %.1f p99 %.1f max %.1f us; cpu %.0f ms\n", name,
                            count, Percentile(late, 0.5), Percentile(late, 0.9), Percentile(late, 0.99),
                            *std::max_element(late.begin(), late.end()), cpuMs);
            }
        }
        return 0;
    }

    // The cost of one reading of the counter and of one yield.
    {
        const LONGLONG start = CounterNow();
        for (int i = 0; i < 100000; ++i) CounterNow();
        const LONGLONG middle = CounterNow();
        for (int i = 0; i < 20000; ++i) ::SwitchToThread();
        const LONGLONG end = CounterNow();
        std::printf("frequency %lld; counter read %.3f us; SwitchToThread %.3f us\n", g_frequency,
                    MicrosecondsBetween(start, middle) / 100000, MicrosecondsBetween(middle, end) / 20000);
    }

    const double pauses[] = {100, 500, 1000, 5000, 16000, 50000, 250000, 1000000};
    std::printf("%-22s %8s %6s %8s %8s %8s %8s %10s\n", "way", "pause_us", "count", "median", "p90", "p99", "max",
                "yields/wait");
    for (const Way& way : Ways(lead)) {
        // A way runs if its name occurs anywhere in the argument, so a name that is part of a
        // listed longer one counts as chosen too.
        if (only != nullptr && std::string(only).find(way.name) == std::string::npos) continue;
        for (const double pause : pauses) {
            // Long pauses are repeated less often to bound the run: with one round the pauses
            // alone take about 9.8 s per way.
            int count = pause >= 1000000 ? 4 : pause >= 250000 ? 8 : pause >= 50000 ? 30 : 100;
            // At least two waits are made however small ROUNDS is, so the percentiles have values
            // to work on.
            count = std::max(2, static_cast<int>(count * rounds));
            // This way keeps yielding for the whole pause, so the long ones are left out.
            if (std::string(way.name) == "yield-only" && pause > 16000) continue;
            std::vector<double> late;
            long yields = 0;
            for (int i = 0; i < count; ++i) {
                const LONGLONG start = CounterNow();
                way.wait(start, pause, yields);
                late.push_back(MicrosecondsBetween(CounterAfter(start, pause), CounterNow()));
            }
            std::printf("%-22s %8.0f %6d %8.1f %8.1f %8.1f %8.1f %10.1f\n", way.name, pause, count,
                        Percentile(late, 0.5), Percentile(late, 0.9), Percentile(late, 0.99),
                        *std::max_element(late.begin(), late.end()), static_cast<double>(yields) / count);
            // Shows each line as soon as it is measured, also when stdout is a pipe and would be
            // fully buffered.
            std::fflush(stdout);
        }
    }
    return 0;
}
