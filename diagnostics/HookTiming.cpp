#include "diagnostics/HookTiming.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
struct HookCall {
    std::int64_t entry;
    std::int64_t handled;
    std::int64_t left;
};

// Only the user-interface thread runs the hook, so no lock.
std::vector<HookCall> g_calls;
// The calls entered and not yet left: one, unless the hook is called again while a call
// passes its event on.
std::vector<HookCall> g_open;

std::int64_t Counter() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}
}  // namespace

void HookTimingStart() {
    g_calls.clear();
    // Room for a long burst up front, so no call pays for the vector growing.
    g_calls.reserve(1u << 18);
    g_open.reserve(16);
}

void HookCallEntered() {
    const std::int64_t now = Counter();
    g_open.push_back(HookCall{now, now, 0});
}

void HookCallHandled() {
    if (!g_open.empty()) g_open.back().handled = Counter();
}

void HookCallLeft() {
    const std::int64_t now = Counter();
    if (g_open.empty()) return;
    HookCall call = g_open.back();
    g_open.pop_back();
    call.left = now;
    g_calls.push_back(call);
}

void HookTimingReport() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return;
    const std::wstring path = std::wstring(folder) + L"pelagon-hook-timing.txt";
    FILE* file = ::_wfopen(path.c_str(), L"w");
    if (file == nullptr) return;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::fprintf(file, "frequency %lld\ncalls %zu\n", static_cast<long long>(frequency.QuadPart), g_calls.size());
    for (const HookCall& call : g_calls) {
        std::fprintf(file, "%lld %lld %lld\n", static_cast<long long>(call.entry),
                     static_cast<long long>(call.handled - call.entry),
                     static_cast<long long>(call.left - call.entry));
    }
    std::fclose(file);
}
