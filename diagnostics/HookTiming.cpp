#include "diagnostics/HookTiming.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/Diagnostics.h"

namespace {
struct HookCall {
    std::int64_t entry;
    std::int64_t handled;
    std::int64_t left;
};

// Only the user-interface thread runs the hook, so no lock.
std::vector<HookCall> g_calls;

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
}

namespace diagnostics {
MouseHookCall::MouseHookCall() : m_entry(Counter()), m_handled(m_entry) {}

void MouseHookCall::Handled() { m_handled = Counter(); }

MouseHookCall::~MouseHookCall() {
    const std::int64_t left = Counter();
    g_calls.push_back(HookCall{m_entry, m_handled, left});
}
}  // namespace diagnostics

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
