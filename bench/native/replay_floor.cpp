// The replay loop's own timing floor: ReplayEvents run natively over the fidelity script,
// with an input sink that does nothing but stamp each release with the monotonic clock, and
// either one wait per event that sleeps to the instant asked for (as the player's timer does)
// or waits of a fixed length whatever is asked (the fallback's steps). Each gives the timing
// error of every event, the drift and the wake-ups, figured as the Wine benchmark figures its
// replays, so the two can stand side by side.
//
//   replay_floor --script FILE.mev --out FIGURES.tsv [--pauses-us 1000,1250,100]
//
// one_wait_ns is the loop as it plays, on the nanosecond clock. one_wait_ms_tick is the loop
// it replaced, kept here as the reference: a clock of whole milliseconds wrapping modulo 2^32,
// each pause counted from the millisecond the previous release fell in, and a wait that sleeps
// to the first nanosecond of the millisecond due. Then one set per fixed pause length, on the
// nanosecond clock.
//
// The last reference, in the same run, releases each event by sleeping straight to its time
// on the monotonic clock: what this machine's wake-ups alone cost.

#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mevtool/system/MonotonicClockPosix.h"
#include "model/MevFormat.h"
#include "model/MouseEvent.h"
#include "model/StdioBytes.h"
#include "model/Pauses.h"
#include "player/ReplayEvents.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "replay_floor: %s\n", what.c_str());
    std::exit(1);
}

// Perfect input: placing the cursor and pressing cost nothing but the stamp. A pause of 0
// waits once until the instant asked for; any other pause length is slept whatever is asked.
class FloorEnvironment : public ReplayEnvironment {
public:
    FloorEnvironment(std::int64_t pauseNs, std::size_t events) : m_pauseNs(pauseNs) {
        releases.reserve(events);
    }

    std::int64_t Now() override { return MonotonicNs(); }
    void Wait(std::int64_t dueNs) override {
        const std::int64_t start = MonotonicNs();
        SleepUntilMonotonicNs(m_pauseNs == 0 ? dueNs : start + m_pauseNs);
        pausesTakenNs.push_back(MonotonicNs() - start);
    }
    bool Playing() override { return true; }
    void PlaceCursor(std::int32_t, std::int32_t) override { releases.push_back(MonotonicNs()); }
    void InjectButton(std::int32_t) override {}

    std::vector<std::int64_t> releases;
    std::vector<std::int64_t> pausesTakenNs;

private:
    std::int64_t m_pauseNs;
};

// The loop before the nanosecond clock, with its one wait per event, as the reference.
class MillisecondTickEnvironment {
public:
    explicit MillisecondTickEnvironment(std::size_t events) { releases.reserve(events); }

    // Whole milliseconds of the monotonic clock, wrapping as the Windows tick count does.
    std::uint32_t Now() {
        m_lastReadingMs = MonotonicNs() / 1000000;
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_lastReadingMs));
    }
    // To the first nanosecond of the millisecond due, counted from the last reading.
    void Wait(std::uint32_t ms) {
        const std::int64_t start = MonotonicNs();
        SleepUntilMonotonicNs((m_lastReadingMs + ms) * 1000000);
        pausesTakenNs.push_back(MonotonicNs() - start);
    }
    void Place() { releases.push_back(MonotonicNs()); }

    std::vector<std::int64_t> releases;
    std::vector<std::int64_t> pausesTakenNs;

private:
    std::int64_t m_lastReadingMs = 0;
};

void ReplayOnMillisecondTick(const MouseScript& events, std::uint32_t& lastTick, MillisecondTickEnvironment& env) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::uint32_t delay = i > 0 ? PauseBetween(events[i - 1].time, events[i].time) : 0;
        std::uint32_t now = env.Now();
        for (std::uint32_t elapsed = now - lastTick; elapsed < delay; elapsed = now - lastTick) {
            env.Wait(delay - elapsed);
            now = env.Now();
        }
        env.Place();
        lastTick = now;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest rank, as the Wine benchmark takes it.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::min(std::max<std::size_t>(rank, 1), values.size()) - 1];
}

struct Figures {
    std::string name;
    double errorMedianMs = 0;
    double errorP99Ms = 0;
    double errorMaxMs = 0;
    double meanSignedErrorMs = 0;
    double driftMs = 0;
    double spanS = 0;
    std::map<std::int64_t, double> medianErrorByPauseMs;
    std::size_t pauses = 0;
    double pauseMedianUs = 0;
    double pauseP99Us = 0;
};

// Error of an event: the time from the previous release to its own, less its recorded
// pause. Drift: the whole span of releases less the script's span.
Figures Figure(const std::string& name, const MouseScript& script,
               const std::vector<std::int64_t>& releases) {
    if (releases.size() != script.size() || script.size() < 2) {
        Fail(name + ": " + std::to_string(releases.size()) + " releases for " +
             std::to_string(script.size()) + " events");
    }
    Figures figures;
    figures.name = name;
    std::vector<double> absolute;
    std::map<std::int64_t, std::vector<double>> byPause;
    double signedSum = 0;
    for (std::size_t i = 1; i < script.size(); ++i) {
        const std::int64_t pause = static_cast<std::int64_t>(script[i].time) - script[i - 1].time;
        const double error = static_cast<double>(releases[i] - releases[i - 1]) / 1e6 -
                             static_cast<double>(pause);
        absolute.push_back(std::fabs(error));
        byPause[pause].push_back(std::fabs(error));
        signedSum += error;
    }
    figures.errorMedianMs = Median(absolute);
    figures.errorP99Ms = Percentile(absolute, 0.99);
    figures.errorMaxMs = *std::max_element(absolute.begin(), absolute.end());
    figures.meanSignedErrorMs = signedSum / static_cast<double>(absolute.size());
    const double spanMs = static_cast<double>(releases.back() - releases.front()) / 1e6;
    figures.driftMs = spanMs - (static_cast<double>(script.back().time) - script.front().time);
    figures.spanS = spanMs / 1000;
    for (const auto& [pause, errors] : byPause) {
        figures.medianErrorByPauseMs[pause] = Median(errors);
    }
    return figures;
}

void AddPausesTaken(Figures& figures, const std::vector<std::int64_t>& pausesTakenNs) {
    std::vector<double> taken;
    for (std::int64_t ns : pausesTakenNs) {
        taken.push_back(static_cast<double>(ns) / 1e3);
    }
    figures.pauses = taken.size();
    if (!taken.empty()) {
        figures.pauseMedianUs = Median(taken);
        figures.pauseP99Us = Percentile(taken, 0.99);
    }
}

Figures ReplayWithPause(const MouseScript& script, std::int64_t pauseNs) {
    FloorEnvironment env(pauseNs, script.size());
    std::int64_t lastTick = env.Now();
    ReplayEvents(script, lastTick, env);
    const std::string name = pauseNs == 0 ? "one_wait_ns" : "pause_" + std::to_string(pauseNs / 1000) + "us";
    Figures figures = Figure(name, script, env.releases);
    AddPausesTaken(figures, env.pausesTakenNs);
    return figures;
}

Figures ReplayOnTheOldTick(const MouseScript& script) {
    MillisecondTickEnvironment env(script.size());
    std::uint32_t lastTick = env.Now();
    ReplayOnMillisecondTick(script, lastTick, env);
    Figures figures = Figure("one_wait_ms_tick", script, env.releases);
    AddPausesTaken(figures, env.pausesTakenNs);
    return figures;
}

// Each event released at the previous release plus its pause, slept to directly.
Figures ReplayBySleepingToEachTime(const MouseScript& script) {
    std::vector<std::int64_t> releases;
    releases.reserve(script.size());
    releases.push_back(MonotonicNs());
    for (std::size_t i = 1; i < script.size(); ++i) {
        const std::int64_t pause = static_cast<std::int64_t>(script[i].time) - script[i - 1].time;
        SleepUntilMonotonicNs(releases.back() + pause * 1000000);
        releases.push_back(MonotonicNs());
    }
    return Figure("reference_sleep", script, releases);
}

MouseScript LoadScript(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Fail("cannot open " + path);
    }
    StdioByteSource source(file);
    ScriptList scripts;
    const MevLoadResult result = ReadMev(scripts, source);
    std::fclose(file);
    if (result != MevLoadResult::Ok || scripts.size() != 1) {
        Fail(path + " is not a .mev file of one script");
    }
    return scripts.front();
}

std::vector<std::int64_t> ParsePauses(const std::string& list) {
    std::vector<std::int64_t> pauses;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const long long us = std::atoll(list.substr(start, comma - start).c_str());
        if (us <= 0) {
            Fail("--pauses-us wants positive microseconds, like 1000,1250,100");
        }
        pauses.push_back(us * 1000);
        start = comma + 1;
    }
    return pauses;
}

void Print(const Figures& f) {
    std::printf("  %-28s %8.3f %8.3f %8.3f %9.1f %9.4f %10.3f", f.name.c_str(), f.errorMedianMs,
                f.errorP99Ms, f.errorMaxMs, f.driftMs, f.meanSignedErrorMs, f.spanS);
    if (f.pauses > 0) {
        std::printf(" %9zu %8.1f %8.1f", f.pauses, f.pauseMedianUs, f.pauseP99Us);
    }
    std::printf("\n");
}

void Write(std::FILE* out, const Figures& f) {
    const std::string p = "floor_" + f.name + "_";
    std::fprintf(out, "%serror_median_ms\t%.4f\n%serror_p99_ms\t%.4f\n%serror_max_ms\t%.4f\n",
                 p.c_str(), f.errorMedianMs, p.c_str(), f.errorP99Ms, p.c_str(), f.errorMaxMs);
    std::fprintf(out, "%smean_signed_error_ms\t%.4f\n%sdrift_ms\t%.2f\n%sspan_s\t%.3f\n", p.c_str(),
                 f.meanSignedErrorMs, p.c_str(), f.driftMs, p.c_str(), f.spanS);
    for (const auto& [pause, median] : f.medianErrorByPauseMs) {
        std::fprintf(out, "%smedian_error_for_%lldms_pauses_ms\t%.4f\n", p.c_str(),
                     static_cast<long long>(pause), median);
    }
    if (f.pauses > 0) {
        std::fprintf(out, "%spauses_taken\t%zu\n%spause_median_us\t%.1f\n%spause_p99_us\t%.1f\n",
                     p.c_str(), f.pauses, p.c_str(), f.pauseMedianUs, p.c_str(), f.pauseP99Us);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string scriptPath;
    std::string outPath;
    std::string pauseList = "1000,1250,100";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--script") {
            scriptPath = argv[i + 1];
        } else if (option == "--out") {
            outPath = argv[i + 1];
        } else if (option == "--pauses-us") {
            pauseList = argv[i + 1];
        } else {
            Fail("unknown option " + option);
        }
    }
    if (scriptPath.empty() || outPath.empty()) {
        Fail("usage: replay_floor --script FILE.mev --out FIGURES.tsv [--pauses-us 1000,1250,100]");
    }
    // Linux lets a sleep run 50 us past its time by default; a Windows high-resolution
    // timer does not, so the pause is asked for exactly.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    const MouseScript script = LoadScript(scriptPath);
    const double spanS = (static_cast<double>(script.back().time) - script.front().time) / 1000;
    std::printf("Replay loop floor: %zu events over %.1f s, perfect input, nanosecond clock and the old millisecond tick\n",
                script.size(), spanS);
    std::printf("  %-28s %8s %8s %8s %9s %9s %10s %9s %8s %8s\n", "pause asked", "median",
                "p99", "max", "drift", "mean", "span", "pauses", "pause", "pause");
    std::printf("  %-28s %8s %8s %8s %9s %9s %10s %9s %8s %8s\n", "", "err ms", "err ms",
                "err ms", "ms", "err ms", "s", "taken", "med us", "p99 us");

    std::vector<Figures> all;
    all.push_back(ReplayWithPause(script, 0));
    Print(all.back());
    all.push_back(ReplayOnTheOldTick(script));
    Print(all.back());
    for (std::int64_t pauseNs : ParsePauses(pauseList)) {
        all.push_back(ReplayWithPause(script, pauseNs));
        Print(all.back());
    }
    all.push_back(ReplayBySleepingToEachTime(script));
    Print(all.back());

    std::FILE* out = std::fopen(outPath.c_str(), "a");
    if (out == nullptr) {
        Fail("cannot write " + outPath);
    }
    std::fprintf(out, "floor_script_events\t%zu\nfloor_script_span_s\t%.3f\n", script.size(), spanS);
    for (const Figures& f : all) {
        Write(out, f);
    }
    if (std::fclose(out) != 0) {
        Fail("cannot write " + outPath);
    }
    return 0;
}
