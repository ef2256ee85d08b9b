// Speed of Save and Load of a .mev file through real files, each against plain stdio
// of the same bytes in the same run, and the memory a Load costs, measured in a fresh
// process so that nothing of this one's heap is counted.
//
//   file_bench --workdir DIR [--out FIGURES.tsv] [--rounds N]
//   file_bench --measure-load FILE WARMUP_FILE     (the child; prints one line)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/native/Measurement.h"
#include "model/Archive.h"
#include "model/MevFormat.h"
#include "model/MouseEvent.h"
#include "model/StdioBytes.h"

namespace {

constexpr std::size_t kScriptCount = 100;
constexpr std::size_t kEventsPerScript = 10000;
constexpr std::size_t kChunk = kArchiveBufferSize;
constexpr double kMegabyte = 1e6;
constexpr int kFreshLoads = 3;

using Bytes = std::vector<std::uint8_t>;

class VectorSink : public ByteSink {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    Bytes bytes;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "file_bench: %s\n", what.c_str());
    std::exit(1);
}

// A fixed seed, so every run saves the same bytes: random walks with pauses, some
// clicks, and coordinates on both sides of zero as on a multi-monitor desktop.
ScriptList MakeScripts() {
    std::mt19937 random(20240607u);
    std::uniform_int_distribution<std::int32_t> start(-1920, 3839);
    std::uniform_int_distribution<std::int32_t> step(-40, 40);
    std::uniform_int_distribution<std::int32_t> pause(0, 50);
    std::uniform_int_distribution<int> choice(0, 49);
    const std::int32_t buttons[] = {MouseAction::LeftDown, MouseAction::LeftUp,
                                    MouseAction::RightDown, MouseAction::RightUp};
    ScriptList scripts(kScriptCount);
    for (MouseScript& script : scripts) {
        std::int32_t time = 0;
        std::int32_t x = start(random);
        std::int32_t y = start(random) / 2;
        for (std::size_t i = 0; i < kEventsPerScript; ++i) {
            time += pause(random);
            x += step(random);
            y += step(random);
            const int pick = choice(random);
            const std::int32_t action = pick < 4 ? buttons[pick] : MouseAction::Move;
            script.push_back(MouseEvent{time, x, y, action});
        }
    }
    return scripts;
}

std::size_t EventCount(const ScriptList& scripts) {
    std::size_t events = 0;
    for (const MouseScript& script : scripts) {
        events += script.size();
    }
    return events;
}

// The same growth as a load, appending event by event with nothing reserved, but
// without decoding or I/O.
ScriptList BuildEventByEvent(const ScriptList& source) {
    ScriptList scripts;
    for (const MouseScript& sourceScript : source) {
        MouseScript script;
        for (const MouseEvent& event : sourceScript) {
            script.push_back(event);
        }
        scripts.push_back(std::move(script));
    }
    return scripts;
}

bool SaveToFile(const ScriptList& scripts, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // The same stdio calls as the plain reference below, block by block.
    StdioByteSink sink(file);
    const bool written = WriteMev(scripts, sink);
    return std::fclose(file) == 0 && written;
}

bool PlainWrite(const Bytes& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = true;
    for (std::size_t offset = 0; offset < image.size() && written; offset += kChunk) {
        const std::size_t size = std::min(kChunk, image.size() - offset);
        written = std::fwrite(image.data() + offset, 1, size, file) == size;
    }
    return std::fclose(file) == 0 && written;
}

bool LoadFromFile(ScriptList& scripts, const std::string& path, MevLoadResult& result) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    StdioByteSource source(file);
    result = ReadMev(scripts, source);
    std::fclose(file);
    return true;
}

// Reads into a buffer that is already allocated and touched, so only the I/O counts.
std::size_t PlainRead(Bytes& buffer, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::size_t total = 0;
    for (;;) {
        const std::size_t room = std::min(kChunk, buffer.size() - total);
        if (room == 0) {
            break;
        }
        const std::size_t got = std::fread(buffer.data() + total, 1, room, file);
        total += got;
        if (got < room) {
            break;
        }
    }
    std::fclose(file);
    return total;
}

// Checks a file through the same buffer the plain read uses, so the check itself
// leaves no allocation behind to change the heap the timed calls meet.
bool FileHolds(const std::string& path, const Bytes& image, Bytes& buffer) {
    return PlainRead(buffer, path) == image.size() &&
           std::equal(image.begin(), image.end(), buffer.begin());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        Fail("cannot write " + path);
    }
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes bytes;
    for (std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// The child side. Linux keeps the peak resident size per address space (VmHWM) and
// lets a process reset it to the current size, which makes the peak of one call
// measurable on its own.
struct MemoryStatus {
    long rssKib = -1;
    long hwmKib = -1;
    long sizeKib = -1;
    long peakKib = -1;
};

MemoryStatus ReadMemoryStatus() {
    MemoryStatus status;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        long value = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &value) == 1) {
            status.rssKib = value;
        } else if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &value) == 1) {
            status.hwmKib = value;
        } else if (std::sscanf(line.c_str(), "VmSize: %ld kB", &value) == 1) {
            status.sizeKib = value;
        } else if (std::sscanf(line.c_str(), "VmPeak: %ld kB", &value) == 1) {
            status.peakKib = value;
        }
    }
    return status;
}

bool ResetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct ChildMeasurement {
    MevLoadResult result = MevLoadResult::ReadError;
    std::size_t scripts = 0;
    std::size_t events = 0;
    Timing time;
    bool reset = false;
    MemoryStatus before;
    MemoryStatus after;
};

ChildMeasurement MeasureOneLoad(const std::string& path) {
    ChildMeasurement measurement;
    measurement.reset = ResetPeakResident();
    measurement.before = ReadMemoryStatus();
    ScriptList scripts;
    bool opened = false;
    measurement.time =
        Measure([&] { opened = LoadFromFile(scripts, path, measurement.result); });
    measurement.after = ReadMemoryStatus();
    if (!opened) {
        Fail("cannot open " + path);
    }
    measurement.scripts = scripts.size();
    measurement.events = EventCount(scripts);
    return measurement;
}

int MeasureLoadChild(const std::string& path, const std::string& warmupPath) {
    // The same steps once on a small file first: the first use of the code, of the
    // stdio and stream buffers and of the allocator faults in pages that would
    // otherwise be charged to the measured load.
    if (MeasureOneLoad(warmupPath).result != MevLoadResult::Ok) {
        Fail("warm-up load failed");
    }
    const ChildMeasurement m = MeasureOneLoad(path);
    std::printf("%d %zu %zu %.9f %.9f %d %ld %ld %ld %ld %ld\n", static_cast<int>(m.result),
                m.scripts, m.events, m.time.wall, m.time.cpu, m.reset ? 1 : 0, m.before.rssKib,
                m.before.sizeKib, m.after.hwmKib, m.after.rssKib, m.after.peakKib);
    return 0;
}

// What the parent learns from one child.
struct LoadMemory {
    int result = -1;
    std::size_t scripts = 0;
    std::size_t events = 0;
    Timing time;
    bool reset = false;
    long rssBefore = 0;
    long sizeBefore = 0;
    long hwmAfter = 0;
    long rssAfter = 0;
    long peakAfter = 0;

    // With the reset, the peak before the load is the size at its start, so this is
    // exactly the load's peak; without it, an upper bound.
    long PeakIncreaseKib() const { return hwmAfter - rssBefore; }
    long HeldIncreaseKib() const { return rssAfter - rssBefore; }
    // VmPeak cannot be reset: an upper bound, which stays 0 unless the load maps more
    // than the process ever had.
    long AddressSpaceIncreaseKib() const { return std::max(0L, peakAfter - sizeBefore); }
};

LoadMemory RunLoadChild(const std::string& self, const std::string& path,
                        const std::string& warmupPath) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        Fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const pid_t child = StartProcess({self, "--measure-load", path, warmupPath}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (child < 0) {
        Fail("cannot start " + self);
    }
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    LoadMemory memory;
    int reset = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%d %zu %zu %lf %lf %d %ld %ld %ld %ld %ld", &memory.result,
                    &memory.scripts, &memory.events, &memory.time.wall, &memory.time.cpu, &reset,
                    &memory.rssBefore, &memory.sizeBefore, &memory.hwmAfter,
                    &memory.rssAfter, &memory.peakAfter) != 11) {
        Fail("the load child failed for " + path + ": " + output);
    }
    memory.reset = reset != 0;
    return memory;
}

const char* ResultName(int result) {
    switch (static_cast<MevLoadResult>(result)) {
        case MevLoadResult::Ok:
            return "ok";
        case MevLoadResult::Truncated:
            return "truncated";
        case MevLoadResult::ReadError:
            return "read error";
    }
    return "?";
}

// A file whose counts promise far more than its bytes hold.
struct Claim {
    const char* key;
    const char* description;
    Bytes bytes;
    std::size_t expectedScripts;
};

// Codec and plain I/O alternate round by round; each timed call opens, streams and
// closes the file, and every result is checked outside the timing.
void MeasureSpeed(const ScriptList& scripts, const Bytes& image, const std::string& path,
                  int rounds, Figures& figures) {
    // A load in a fresh process is timed in the memory table.
    KeepFreedMemory();
    const double megabytes = static_cast<double>(image.size()) / kMegabyte;
    Bytes readBuffer(image.size() + kChunk, 1);
    Series save, plainWrite, load, plainRead, build;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which of each pair goes first, so neither always meets a cache the
        // other has just warmed.
        const bool codecFirst = round % 2 == 0;
        const std::string where = " in round " + std::to_string(round);
        for (int turn = 0; turn < 2; ++turn) {
            bool written = false;
            if ((turn == 0) == codecFirst) {
                save.Add(Measure([&] { written = SaveToFile(scripts, path); }));
            } else {
                plainWrite.Add(Measure([&] { written = PlainWrite(image, path); }));
            }
            if (!written || !FileHolds(path, image, readBuffer)) {
                Fail("a write" + where + " did not leave the expected bytes");
            }
        }
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == codecFirst) {
                ScriptList loaded;
                MevLoadResult result = MevLoadResult::ReadError;
                bool opened = false;
                load.Add(Measure([&] { opened = LoadFromFile(loaded, path, result); }));
                if (!opened || result != MevLoadResult::Ok || loaded != scripts) {
                    Fail("the load" + where + " did not give the saved list");
                }
            } else {
                std::size_t got = 0;
                std::fill(readBuffer.begin(), readBuffer.end(), 0);
                plainRead.Add(Measure([&] { got = PlainRead(readBuffer, path); }));
                if (got != image.size() ||
                    !std::equal(image.begin(), image.end(), readBuffer.begin())) {
                    Fail("the plain read" + where + " did not give the saved bytes");
                }
            }
        }
        // For information: how much of a load is only the growing of the containers.
        ScriptList copy;
        build.Add(Measure([&] { copy = BuildEventByEvent(scripts); }));
        if (copy != scripts) {
            Fail("the copy built in memory differs");
        }
    }

    std::printf("File speed: %zu scripts, %zu events, %zu bytes, %d rounds, medians "
                "(MB = 10^6 bytes)\n",
                scripts.size(), EventCount(scripts), image.size(), rounds);
    std::printf("  %-34s %10s %10s %10s\n", "operation", "wall ms", "MB/s", "CPU ms");
    const auto speedRow = [&](const char* name, const std::string& key, const Series& series) {
        const double wall = Median(series.wall);
        const double cpu = Median(series.cpu);
        std::printf("  %-34s %10.2f %10.1f %10.2f\n", name, wall * 1e3, megabytes / wall,
                    cpu * 1e3);
        figures.Add(key + "_ms", wall * 1e3);
        figures.Add(key + "_mb_per_s", megabytes / wall, "%.1f");
        figures.Add(key + "_cpu_ms", cpu * 1e3);
    };
    speedRow("save (WriteMev to a file)", "save", save);
    speedRow("plain write (fwrite, 4096 B)", "plain_write", plainWrite);
    speedRow("load (ReadMev from a file)", "load", load);
    speedRow("plain read (fread, 4096 B)", "plain_read", plainRead);
    speedRow("the same list built in memory", "build_in_memory", build);

    std::printf("  %-34s %10s %21s %10s\n", "codec speed / plain speed", "wall",
                "wall, lowest..highest", "CPU");
    const auto ratioRow = [&](const char* name, const std::string& key, const Series& codec,
                              const Series& plain) {
        const std::vector<double> wall = PairedRatios(plain.wall, codec.wall);
        const std::vector<double> cpu = PairedRatios(plain.cpu, codec.cpu);
        const auto [low, high] = std::minmax_element(wall.begin(), wall.end());
        std::printf("  %-34s %10.3f %10.3f..%-9.3f %10.3f\n", name, Median(wall), *low, *high,
                    Median(cpu));
        figures.Add(key + "_speed_ratio", Median(wall));
        figures.Add(key + "_speed_ratio_lowest_round", *low);
        figures.Add(key + "_speed_ratio_highest_round", *high);
        figures.Add(key + "_cpu_speed_ratio", Median(cpu));
    };
    ratioRow("save / plain write", "save", save, plainWrite);
    ratioRow("load / plain read", "load", load, plainRead);
}

void PrintMemoryRow(const char* name, std::size_t bytes, const LoadMemory& memory) {
    const double ratio =
        static_cast<double>(memory.PeakIncreaseKib()) * 1024 / static_cast<double>(bytes);
    std::printf("  %-40s %9zu %-10s %7zu %9.3f %9.3f %7ld KiB %9.3f %7ld KiB %7ld KiB\n", name,
                bytes, ResultName(memory.result), memory.scripts, memory.time.wall * 1e3,
                memory.time.cpu * 1e3,
                memory.PeakIncreaseKib(), ratio, memory.AddressSpaceIncreaseKib(),
                memory.HeldIncreaseKib());
}

// Each load runs in a process of its own; returns whether the files that claim
// 4,294,967,295 entries stayed within the memory of their bytes.
bool MeasureMemory(const std::string& self, const std::string& workdir, const std::string& path,
                   std::size_t fileBytes, Figures& figures) {
    const std::string warmupPath = workdir + "/warmup.mev";
    VectorSink example;
    WriteMev({{{0, 100, 200, MouseAction::Move}, {15, 100, 200, MouseAction::LeftDown}}}, example);
    WriteWholeFile(warmupPath, example.bytes);

    std::printf("\nMemory of one load, each in a fresh process (KiB = 1024 bytes)\n");
    std::printf("  %-40s %9s %-10s %7s %9s %9s %11s %9s %11s %11s\n", "file", "bytes", "result",
                "scripts", "wall ms", "CPU ms", "peak RSS +", "ratio", "mapped +", "held +");

    // A few fresh processes: the row keeps the median time and the highest peak.
    LoadMemory big;
    Series fresh;
    for (int run = 0; run < kFreshLoads; ++run) {
        const LoadMemory memory = RunLoadChild(self, path, warmupPath);
        if (memory.result != static_cast<int>(MevLoadResult::Ok) ||
            memory.scripts != kScriptCount || memory.events != kScriptCount * kEventsPerScript) {
            Fail("the load child did not load the whole list");
        }
        fresh.Add(memory.time);
        if (run == 0 || memory.PeakIncreaseKib() > big.PeakIncreaseKib()) {
            big = memory;
        }
    }
    big.time = Timing{Median(fresh.wall), Median(fresh.cpu)};
    PrintMemoryRow("100 scripts, 1000000 events (median of 3)", fileBytes, big);
    figures.Add("fresh_process_load_ms", big.time.wall * 1e3);
    figures.Add("fresh_process_load_cpu_ms", big.time.cpu * 1e3);
    figures.Add("fresh_process_load_mb_per_s",
                static_cast<double>(fileBytes) / kMegabyte / big.time.wall, "%.1f");
    figures.Add("load_peak_rss_increase_kib", static_cast<double>(big.PeakIncreaseKib()), "%.0f");
    figures.Add("load_peak_ratio",
                static_cast<double>(big.PeakIncreaseKib()) * 1024 / static_cast<double>(fileBytes));
    figures.Add("load_held_rss_increase_kib", static_cast<double>(big.HeldIncreaseKib()), "%.0f");
    figures.Add("load_mapped_increase_kib", static_cast<double>(big.AddressSpaceIncreaseKib()),
                "%.0f");
    figures.Add("peak_reset_available", big.reset ? "yes" : "no");

    const Bytes events = Words({1, 2, 3, 0, 4, 5, 6, 2, 7, 8, 9, 4, 10, 11, 12, 0});
    Bytes emptyScripts = Words({0xFFFFFFFFu});
    for (int i = 0; i < 15; ++i) {
        const Bytes empty = Words({0});
        emptyScripts.insert(emptyScripts.end(), empty.begin(), empty.end());
    }
    Bytes oneScript = Words({1, 0xFFFFFFFFu});
    oneScript.insert(oneScript.end(), events.begin(), events.end());
    Bytes both = Words({0xFFFFFFFFu, 0xFFFFFFFFu});
    both.insert(both.end(), events.begin(), events.end());
    const std::vector<Claim> claims = {
        {"claim_scripts_alone", "4294967295 scripts, nothing after", Words({0xFFFFFFFFu}), 0},
        {"claim_scripts_empty", "4294967295 scripts, 15 empty ones", emptyScripts, 15},
        {"claim_events", "1 script of 4294967295 events, 4 there", oneScript, 0},
        {"claim_both", "4294967295 x 4294967295 events, 4 there", both, 0},
    };

    bool withinBytes = true;
    for (const Claim& claim : claims) {
        const std::string claimPath = workdir + "/" + claim.key + ".mev";
        WriteWholeFile(claimPath, claim.bytes);
        const LoadMemory memory = RunLoadChild(self, claimPath, warmupPath);
        if (memory.result != static_cast<int>(MevLoadResult::Truncated) ||
            memory.scripts != claim.expectedScripts) {
            Fail(std::string("unexpected load result for ") + claim.key);
        }
        PrintMemoryRow(claim.description, claim.bytes.size(), memory);
        const std::string key = claim.key;
        figures.Add(key + "_file_bytes", static_cast<double>(claim.bytes.size()), "%.0f");
        figures.Add(key + "_peak_rss_increase_kib", static_cast<double>(memory.PeakIncreaseKib()),
                    "%.0f");
        figures.Add(key + "_mapped_increase_kib",
                    static_cast<double>(memory.AddressSpaceIncreaseKib()), "%.0f");
        figures.Add(key + "_ms", memory.time.wall * 1e3);
        // Memory is counted in pages, so "no more than its bytes" can only be seen as
        // "no more pages than its bytes fill".
        const long pagesKib = static_cast<long>((claim.bytes.size() + 4095) / 4096) * 4;
        if (memory.PeakIncreaseKib() > pagesKib || memory.AddressSpaceIncreaseKib() > pagesKib) {
            withinBytes = false;
        }
    }
    std::printf("  peak RSS +: highest resident size during the load minus the size before it;\n"
                "  ratio: peak RSS + / file bytes; mapped +: growth of the highest mapped size;\n"
                "  held +: resident growth kept after the load. Reserving from the counts would\n"
                "  have asked for %.0f GiB of scripts or %.0f GiB of events.\n",
                4294967295.0 * sizeof(MouseScript) / (1u << 30),
                4294967295.0 * sizeof(MouseEvent) / (1u << 30));
    std::printf("  Files claiming 4294967295 entries stay within the pages of their bytes: %s\n",
                withinBytes ? "yes" : "NO");
    figures.Add("claims_within_their_bytes", withinBytes ? "yes" : "no");
    return withinBytes;
}

int RunBenchmark(const std::string& self, const std::string& workdir, const std::string& out,
                 int rounds) {
    const std::string path = workdir + "/scripts.mev";
    const ScriptList scripts = MakeScripts();
    VectorSink image;
    if (!WriteMev(scripts, image)) {
        Fail("encoding into memory failed");
    }
    Figures figures;
    figures.Add("file_bytes", static_cast<double>(image.bytes.size()), "%.0f");
    figures.Add("scripts", static_cast<double>(scripts.size()), "%.0f");
    figures.Add("events", static_cast<double>(EventCount(scripts)), "%.0f");
    figures.Add("rounds", rounds, "%.0f");

    MeasureSpeed(scripts, image.bytes, path, rounds, figures);
    const bool withinBytes = MeasureMemory(self, workdir, path, image.bytes.size(), figures);

    if (!out.empty()) {
        std::ofstream file(out, std::ios::trunc);
        file << "figure\tvalue\n";
        for (const auto& [key, value] : figures.rows) {
            file << key << '\t' << value << '\n';
        }
        if (!file) {
            Fail("cannot write " + out);
        }
    }
    return withinBytes ? 0 : 2;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: file_bench --workdir DIR [--out FIGURES.tsv] [--rounds N]\n"
                 "       file_bench --measure-load FILE WARMUP_FILE\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--measure-load") {
        return MeasureLoadChild(args[1], args[2]);
    }
    std::string workdir;
    std::string out;
    int rounds = 9;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--workdir" && hasValue) {
            workdir = args[++i];
        } else if (args[i] == "--out" && hasValue) {
            out = args[++i];
        } else if (args[i] == "--rounds" && hasValue) {
            rounds = std::atoi(args[++i].c_str());
        } else {
            Usage();
        }
    }
    if (workdir.empty() || rounds < 1) {
        Usage();
    }
    // The children are this same program, started afresh so they inherit no heap.
    const std::string self = OwnPath();
    if (self.empty()) {
        Fail("cannot find this program's own path");
    }
    return RunBenchmark(self, workdir, out, rounds);
}
