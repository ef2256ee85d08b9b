#pragma once

// What the native benchmark programs share: timing a piece of work in wall and CPU time,
// pairing it round by round with its plain stdio counterpart, the heap setting under which
// both are timed, starting measured child processes, and the figures file.

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Wall time is what a user waits; CPU time is less disturbed when other work shares the
// machine, so both are kept.
Timing Measure(const std::function<void()>& work);

double Median(std::vector<double> values);

// The timings of one operation over the rounds.
struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(const Timing& timing) {
        wall.push_back(timing.wall);
        cpu.push_back(timing.cpu);
    }
};

// Plain time over measured time, round by round, so a slow spell of the machine hits both
// sides of one ratio rather than one median: 1.0 is as fast as plain stdio.
std::vector<double> PairedRatios(const std::vector<double>& plain, const std::vector<double>& measured);

// Keeps freed memory in the heap, so every timed call after the first meets resident pages,
// as the plain side's buffer, allocated and touched before its timing, does: the rows then
// compare the code, not how fast the kernel hands out fresh pages. A fresh process is timed
// apart, in the memory figures.
void KeepFreedMemory();

// Starts `words` (the program's path first) with `actions`; returns its process id, or -1.
pid_t StartProcess(const std::vector<std::string>& words, const posix_spawn_file_actions_t* actions);

// The path of the running program, to start it again as a child that inherits no heap.
std::string OwnPath();

// "name<TAB>value" lines for the run's figures file.
struct Figures {
    std::vector<std::pair<std::string, std::string>> rows;
    void Add(const std::string& key, double value, const char* format = "%.3f");
    void Add(const std::string& key, const std::string& value) { rows.emplace_back(key, value); }
};
