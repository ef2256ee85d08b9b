// Speed of mevtool's text, CSV and JSON forms for a list of 1,000,000 events, each next to
// plain stdio writing or reading the same bytes in the same run, and the peak memory of the
// real `mevtool import` and `mevtool export` of that list, each in a process of its own, next
// to the same command on a one-event file. For JSON also nlohmann-json's event parser alone
// over the text in memory, with a handler that does nothing: the floor the library sets for
// any import through it.
//
//   text_bench --workdir DIR --mevtool PATH [--out FIGURES.tsv] [--rounds N]
//   text_bench --launch COMMAND...     (the launcher of one measured command; prints one line)
//
// The figures are appended to FIGURES.tsv as "forms_<name>\t<value>" lines.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/native/Measurement.h"
#include "mevtool/ToolError.h"
#include "mevtool/forms/CsvFormat.h"
#include "mevtool/forms/JsonFormat.h"
#include "mevtool/forms/TextFormat.h"
#include "mevtool/io/NumberedScripts.h"
#include "model/MevFormat.h"
#include "model/MouseEvent.h"
#include "model/StdioBytes.h"

namespace {

constexpr std::size_t kScriptCount = 100;
constexpr std::size_t kEventsPerScript = 10000;
// The plain side writes in the pieces the forms' writer hands on, and reads in the largest
// pieces any form's reader asks for (the line reader's, once a file has filled its first
// buffers), so no form reads with fewer calls than its reference.
constexpr std::size_t kWriteChunk = 1 << 16;
constexpr std::size_t kReadChunk = 1 << 18;
constexpr double kMegabyte = 1e6;
constexpr int kMemoryRuns = 3;
constexpr double kExportGoal = 0.25;
// Text and CSV against a plain read of the file; JSON against nlohmann-json's own parse of the
// same text, the floor of any import through it.
constexpr double kImportGoal = 0.1;
constexpr double kJsonLibraryGoal = 0.7;
constexpr double kMemoryGoal = 2.0;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "text_bench: %s\n", what.c_str());
    std::exit(1);
}

class StringSink : public ByteSink {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        text.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string text;
};

class StringSource : public ByteSource {
public:
    explicit StringSource(const std::string& text) : m_text(text) {}
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        got = std::min(capacity, m_text.size() - m_pos);
        std::copy_n(m_text.data() + m_pos, got, reinterpret_cast<char*>(data));
        m_pos += got;
        return true;
    }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

// A fixed seed, so every run writes the same text: random walks with pauses and clicks,
// coordinates on both sides of zero as on a desktop of several monitors.
ScriptList MakeScripts() {
    std::mt19937 random(20261216u);
    std::uniform_int_distribution<std::int32_t> start(-1920, 3839);
    std::uniform_int_distribution<std::int32_t> step(-40, 40);
    std::uniform_int_distribution<std::int32_t> pause(0, 50);
    std::uniform_int_distribution<int> choice(0, 49);
    const std::int32_t buttons[] = {MouseAction::LeftDown, MouseAction::LeftUp, MouseAction::RightDown,
                                    MouseAction::RightUp};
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
            script.push_back(MouseEvent{time, x, y, pick < 4 ? buttons[pick] : MouseAction::Move});
        }
    }
    return scripts;
}

// One of mevtool's forms, by the name `--format` gives it.
struct Form {
    const char* name;
    std::function<bool(const std::vector<NumberedScript>&, ByteSink&)> write;
    std::function<ScriptList(ByteSource&, const std::string&)> read;
};

const std::vector<Form>& Forms() {
    static const std::vector<Form> forms = {
        {"text", WriteTextForm, ReadTextForm},
        {"csv", WriteCsvForm, ReadCsvForm},
        {"json", WriteJsonForm, ReadJsonForm},
    };
    return forms;
}

std::FILE* Open(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) Fail("cannot open " + path);
    return file;
}

bool ExportToFile(const Form& form, const std::vector<NumberedScript>& scripts, const std::string& path) {
    std::FILE* file = Open(path, "wb");
    StdioByteSink sink(file);
    const bool written = form.write(scripts, sink);
    return std::fclose(file) == 0 && written;
}

bool PlainWrite(const std::string& text, const std::string& path) {
    std::FILE* file = Open(path, "wb");
    bool written = true;
    for (std::size_t offset = 0; offset < text.size() && written; offset += kWriteChunk) {
        const std::size_t size = std::min(kWriteChunk, text.size() - offset);
        written = std::fwrite(text.data() + offset, 1, size, file) == size;
    }
    return std::fclose(file) == 0 && written;
}

ScriptList ImportFromFile(const Form& form, const std::string& path) {
    std::FILE* file = Open(path, "rb");
    StdioByteSource source(file);
    ScriptList scripts;
    try {
        scripts = form.read(source, path);
    } catch (const ToolError& error) {
        Fail(std::string(form.name) + " import failed: " + error.what());
    }
    std::fclose(file);
    return scripts;
}

// Into a buffer that is already allocated and touched, so only the reading counts.
std::size_t PlainRead(std::string& buffer, const std::string& path) {
    std::FILE* file = Open(path, "rb");
    std::size_t total = 0;
    for (;;) {
        const std::size_t room = std::min(kReadChunk, buffer.size() - total);
        if (room == 0) break;
        const std::size_t got = std::fread(buffer.data() + total, 1, room, file);
        total += got;
        if (got < room) break;
    }
    std::fclose(file);
    return total;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + path);
}

// A parser over the JSON text in memory that does nothing with what it reads: the least
// time nlohmann-json's event parser needs for the text, whatever is done with its events.
class IgnoringHandler : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

struct Row {
    const char* what;
    std::string name;
    const Series* measured;
    const Series* plain;
    double goal;  // 0: none, the row is a reference
};

void AddRow(const char* form, const Row& row, double megabytes, Figures& figures, bool& goalsMet) {
    const std::vector<double> wall = PairedRatios(row.plain->wall, row.measured->wall);
    const std::vector<double> cpu = PairedRatios(row.plain->cpu, row.measured->cpu);
    const double measuredMs = Median(row.measured->wall) * 1e3;
    const double plainMs = Median(row.plain->wall) * 1e3;
    const double ratio = Median(wall);
    const double lowest = *std::min_element(wall.begin(), wall.end());
    const double cpuRatio = Median(cpu);
    const bool met = row.goal == 0 || ratio >= row.goal;
    goalsMet = goalsMet && met;
    std::printf("  %-5s %-12s %9.1f ms %7.1f MB/s | plain %8.1f ms | ratio %6.3f (lowest %5.3f, CPU %5.3f)", form,
                row.what, measuredMs, megabytes / (measuredMs / 1e3), plainMs, ratio, lowest, cpuRatio);
    if (row.goal == 0) {
        std::printf(" reference\n");
    } else {
        std::printf(" goal %.2f %s\n", row.goal, met ? "met" : "NOT MET");
    }
    const std::string key = std::string(form) + "_" + row.name;
    figures.Add(key + "_ms", measuredMs);
    figures.Add(key + "_cpu_ms", Median(row.measured->cpu) * 1e3);
    figures.Add(key + "_plain_ms", plainMs);
    figures.Add(key + "_speed_ratio", ratio);
    figures.Add(key + "_speed_ratio_lowest_round", lowest);
    figures.Add(key + "_cpu_speed_ratio", cpuRatio);
    if (row.goal != 0) figures.Add(key + "_goal_met", met ? "yes" : "no");
}

void MeasureForm(const Form& form, const ScriptList& scripts, const std::string& workdir, int rounds,
                 Figures& figures, bool& goalsMet) {
    const std::vector<NumberedScript> numbered = SelectScripts(scripts, 0, "benchmark");
    StringSink reference;
    if (!form.write(numbered, reference)) Fail("writing into memory failed");
    const std::string& text = reference.text;
    {
        StringSource source(text);
        if (form.read(source, "memory") != scripts) Fail(std::string(form.name) + " does not read back its own text");
    }
    const bool json = std::string(form.name) == "json";
    if (json) {
        IgnoringHandler handler;
        if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &handler)) {
            Fail("nlohmann-json does not parse the JSON text");
        }
    }
    const std::string path = workdir + "/events." + form.name;
    std::string buffer(text.size() + kReadChunk, '\1');
    Series exportSeries, plainWrites, importSeries, plainReads, librarySeries, libraryPlainReads;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which of each pair goes first, so neither always meets a cache the other
        // has just warmed. Every result is checked outside the timing.
        const bool formFirst = round % 2 == 0;
        const std::string where = std::string(form.name) + " in round " + std::to_string(round);
        for (int turn = 0; turn < 2; ++turn) {
            bool written = false;
            if ((turn == 0) == formFirst) {
                exportSeries.Add(Measure([&] { written = ExportToFile(form, numbered, path); }));
            } else {
                plainWrites.Add(Measure([&] { written = PlainWrite(text, path); }));
            }
            if (!written || ReadWholeFile(path) != text) Fail("a write of " + where + " left other bytes");
        }
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == formFirst) {
                ScriptList imported;
                importSeries.Add(Measure([&] { imported = ImportFromFile(form, path); }));
                if (imported != scripts) Fail("the import of " + where + " gave another list");
            } else {
                std::size_t got = 0;
                plainReads.Add(Measure([&] { got = PlainRead(buffer, path); }));
                if (got != text.size() || buffer.compare(0, got, text) != 0) Fail("the plain read of " + where + " failed");
            }
        }
        if (!json) continue;
        // The library's own floor for this text, against a plain read of its own.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == formFirst) {
                bool parsed = false;
                librarySeries.Add(Measure([&] {
                    IgnoringHandler handler;
                    parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &handler);
                }));
                if (!parsed) Fail("nlohmann-json failed on the JSON text in " + where);
            } else {
                std::size_t got = 0;
                libraryPlainReads.Add(Measure([&] { got = PlainRead(buffer, path); }));
                if (got != text.size() || buffer.compare(0, got, text) != 0) Fail("the plain read of " + where + " failed");
            }
        }
    }

    const double megabytes = static_cast<double>(text.size()) / kMegabyte;
    figures.Add(std::string(form.name) + "_bytes", static_cast<double>(text.size()), "%.0f");
    AddRow(form.name, Row{"export", "export", &exportSeries, &plainWrites, kExportGoal}, megabytes, figures, goalsMet);
    AddRow(form.name, Row{"import", "import", &importSeries, &plainReads, json ? 0 : kImportGoal}, megabytes, figures,
           goalsMet);
    if (json) {
        AddRow(form.name, Row{"library only", "sax_parse_in_memory", &librarySeries, &libraryPlainReads, 0}, megabytes,
               figures, goalsMet);
        // How much of the library's floor the import reaches, in the same rounds: the goal of
        // the JSON import, judged as the others by wall time.
        const double share = Median(librarySeries.wall) / Median(importSeries.wall);
        const double cpuShare = Median(librarySeries.cpu) / Median(importSeries.cpu);
        const bool met = share >= kJsonLibraryGoal;
        goalsMet = goalsMet && met;
        std::printf("  json  import speed / library-only speed: %.3f (CPU %.3f) goal %.2f %s\n", share, cpuShare,
                    kJsonLibraryGoal, met ? "met" : "NOT MET");
        figures.Add("json_import_share_of_library_floor", share);
        figures.Add("json_import_share_of_library_floor_cpu", cpuShare);
        figures.Add("json_import_library_goal_met", met ? "yes" : "no");
    }
}

// One run of the real command in a process of its own: its exit status, peak resident size
// (ru_maxrss, KiB) and wall time.
struct CommandRun {
    int status = -1;
    long peakKib = 0;
    double wall = 0;
};

// Starts `words` and waits for it. A child's ru_maxrss also counts the address space it was
// started from (Linux folds the parent's peak in at the exec), so this runs in a small launcher
// process, never in the benchmark itself with its lists of a million events.
CommandRun SpawnAndWait(const std::vector<std::string>& words) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    CommandRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = StartProcess(words, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0) Fail("cannot start " + words[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) Fail("lost the child " + words[0]);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKib = usage.ru_maxrss;
    return run;
}

// The launcher's side: runs the command and prints what SpawnAndWait saw.
int LaunchChild(const std::vector<std::string>& words) {
    const CommandRun run = SpawnAndWait(words);
    std::printf("%d %ld %.9f\n", run.status, run.peakKib, run.wall);
    return 0;
}

CommandRun RunCommand(const std::vector<std::string>& words) {
    const std::string resultPath = "/tmp/text_bench_launch." + std::to_string(getpid());
    const std::string self = OwnPath();
    if (self.empty()) Fail("cannot find this program's own path");
    std::vector<std::string> launcher = {self, "--launch"};
    launcher.insert(launcher.end(), words.begin(), words.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, resultPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = StartProcess(launcher, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0) Fail("cannot start the launcher");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("the launcher failed for mevtool " + words[1]);
    }
    CommandRun run;
    const std::string result = ReadWholeFile(resultPath);
    std::remove(resultPath.c_str());
    if (std::sscanf(result.c_str(), "%d %ld %lf", &run.status, &run.peakKib, &run.wall) != 3) {
        Fail("the launcher said " + result);
    }
    return run;
}

// The command on the big input and on a one-event input of the same form, a few times each;
// the difference of the highest peaks is what the list itself costs.
struct CommandMemory {
    long bigKib = 0;
    long smallKib = 0;
    double wall = 0;
};

CommandMemory MeasureCommand(const std::string& mevtool, const std::string& verb, const std::string& format,
                             const std::string& bigInput, const std::string& smallInput, const std::string& output,
                             const std::function<void(const std::string&)>& check) {
    CommandMemory memory;
    std::vector<double> walls;
    for (int run = 0; run < kMemoryRuns; ++run) {
        for (const bool big : {true, false}) {
            std::remove(output.c_str());
            const CommandRun result =
                RunCommand({mevtool, verb, big ? bigInput : smallInput, "--format", format, "-o", output});
            if (result.status != 0) Fail("mevtool " + verb + " --format " + format + " failed");
            if (big) {
                check(output);
                memory.bigKib = std::max(memory.bigKib, result.peakKib);
                walls.push_back(result.wall);
            } else {
                memory.smallKib = std::max(memory.smallKib, result.peakKib);
            }
        }
    }
    memory.wall = Median(walls);
    std::remove(output.c_str());
    return memory;
}

void MeasureMemory(const std::string& mevtool, const ScriptList& scripts, const std::string& workdir,
                   Figures& figures, bool& goalsMet) {
    StringSink mev;
    if (!WriteMev(scripts, mev)) Fail("encoding into memory failed");
    const std::string mevPath = workdir + "/events.mev";
    WriteWholeFile(mevPath, mev.text);
    const ScriptList one = {{{0, 100, 200, MouseAction::Move}}};
    StringSink oneMev;
    WriteMev(one, oneMev);
    const std::string oneMevPath = workdir + "/one.mev";
    WriteWholeFile(oneMevPath, oneMev.text);
    const double mevBytes = static_cast<double>(mev.text.size());
    figures.Add("mev_bytes", mevBytes, "%.0f");

    std::printf("\nPeak memory of the mevtool command, each run a process of its own (ru_maxrss; KiB = 1024 bytes)\n");
    std::printf("  %-28s %12s %12s %12s %9s %10s\n", "command", "big peak", "1-event peak", "difference",
                "/ .mev", "wall ms");
    const auto row = [&](const std::string& what, const std::string& key, const CommandMemory& memory) {
        const long difference = memory.bigKib - memory.smallKib;
        const double ratio = static_cast<double>(difference) * 1024 / mevBytes;
        const bool met = ratio <= kMemoryGoal;
        goalsMet = goalsMet && met;
        std::printf("  %-28s %8ld KiB %8ld KiB %8ld KiB %9.3f %10.1f  goal %.1f %s\n", what.c_str(), memory.bigKib,
                    memory.smallKib, difference, ratio, memory.wall * 1e3, kMemoryGoal, met ? "met" : "NOT MET");
        figures.Add(key + "_peak_rss_kib", static_cast<double>(memory.bigKib), "%.0f");
        figures.Add(key + "_one_event_peak_rss_kib", static_cast<double>(memory.smallKib), "%.0f");
        figures.Add(key + "_peak_rss_increase_kib", static_cast<double>(difference), "%.0f");
        figures.Add(key + "_peak_ratio_to_mev", ratio);
        figures.Add(key + "_command_wall_ms", memory.wall * 1e3, "%.1f");
        figures.Add(key + "_memory_goal_met", met ? "yes" : "no");
    };

    const std::string mevOut = workdir + "/imported.mev";
    for (const Form& form : Forms()) {
        const std::string bigText = workdir + "/events." + form.name;
        StringSink text;
        form.write(SelectScripts(scripts, 0, "benchmark"), text);
        WriteWholeFile(bigText, text.text);
        StringSink oneText;
        form.write(SelectScripts(one, 0, "benchmark"), oneText);
        const std::string smallText = workdir + "/one." + form.name;
        WriteWholeFile(smallText, oneText.text);
        const CommandMemory memory =
            MeasureCommand(mevtool, "import", form.name, bigText, smallText, mevOut, [&](const std::string& out) {
                if (ReadWholeFile(out) != mev.text) Fail(std::string("mevtool import --format ") + form.name +
                                                         " wrote other bytes");
            });
        row(std::string("import --format ") + form.name, std::string(form.name) + "_import_command", memory);

        const std::string textOut = workdir + "/exported." + form.name;
        const CommandMemory exportMemory =
            MeasureCommand(mevtool, "export", form.name, mevPath, oneMevPath, textOut, [&](const std::string& out) {
                if (ReadWholeFile(out) != text.text) Fail(std::string("mevtool export --format ") + form.name +
                                                          " wrote other text");
            });
        row(std::string("export --format ") + form.name, std::string(form.name) + "_export_command", exportMemory);
    }
}

void Usage() {
    std::fprintf(stderr, "usage: text_bench --workdir DIR --mevtool PATH [--out FIGURES.tsv] [--rounds N]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--launch") {
        return LaunchChild(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::string workdir, mevtool, out;
    int rounds = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--workdir" && hasValue) {
            workdir = args[++i];
        } else if (args[i] == "--mevtool" && hasValue) {
            mevtool = args[++i];
        } else if (args[i] == "--out" && hasValue) {
            out = args[++i];
        } else if (args[i] == "--rounds" && hasValue) {
            rounds = std::atoi(args[++i].c_str());
        } else {
            Usage();
        }
    }
    if (workdir.empty() || mevtool.empty() || rounds < 1) Usage();

    KeepFreedMemory();
    const ScriptList scripts = MakeScripts();
    Figures figures;
    figures.Add("scripts", static_cast<double>(kScriptCount), "%.0f");
    figures.Add("events", static_cast<double>(kScriptCount * kEventsPerScript), "%.0f");
    figures.Add("rounds", rounds, "%.0f");
    figures.Add("export_goal", kExportGoal, "%.2f");
    figures.Add("import_goal", kImportGoal, "%.2f");
    figures.Add("json_library_goal", kJsonLibraryGoal, "%.2f");
    figures.Add("memory_goal", kMemoryGoal, "%.1f");
    bool speedGoalsMet = true;
    bool memoryGoalsMet = true;
    std::printf("Text forms: %zu scripts, %zu events, %d rounds, medians; ratio = plain time / form time "
                "(MB = 10^6 bytes)\n",
                kScriptCount, kScriptCount * kEventsPerScript, rounds);
    for (const Form& form : Forms()) MeasureForm(form, scripts, workdir, rounds, figures, speedGoalsMet);
    MeasureMemory(mevtool, scripts, workdir, figures, memoryGoalsMet);
    figures.Add("speed_goals_met", speedGoalsMet ? "yes" : "no");
    figures.Add("memory_goals_met", memoryGoalsMet ? "yes" : "no");

    if (!out.empty()) {
        std::ofstream file(out, std::ios::app);
        for (const auto& [key, value] : figures.rows) file << "forms_" << key << '\t' << value << '\n';
        if (!file) Fail("cannot write " + out);
    }
    return 0;
}
