#include "bench/native/Measurement.h"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

Timing Measure(const std::function<void()>& work) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return Timing{std::chrono::duration<double>(end - start).count(), CpuSeconds() - cpuStart};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::vector<double> PairedRatios(const std::vector<double>& plain, const std::vector<double>& measured) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < plain.size() && i < measured.size(); ++i) ratios.push_back(plain[i] / measured[i]);
    return ratios;
}

void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

pid_t StartProcess(const std::vector<std::string>& words, const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

std::string OwnPath() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    return std::string(self, static_cast<std::size_t>(length));
}

void Figures::Add(const std::string& key, double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    rows.emplace_back(key, text);
}
