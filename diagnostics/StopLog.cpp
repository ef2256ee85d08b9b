#include "diagnostics/StopLog.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

#include "framework/UniqueOwner.h"

namespace {
constexpr int kStepCount = static_cast<int>(StopStep::Count);
// The hook, the worker and the user-interface thread stamp their own steps.
std::atomic<long long> g_stamps[kStepCount] = {};

long long MicrosecondsNow() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    // The same conversion as the test target's log, so both line up to the microsecond.
    const long long whole = counter.QuadPart / frequency.QuadPart;
    const long long rest = counter.QuadPart % frequency.QuadPart;
    return whole * 1000000 + rest * 1000000 / frequency.QuadPart;
}

struct WindowCount {
    DWORD process;
    long long windows;
};

BOOL CALLBACK CountChild(HWND hwnd, LPARAM context) {
    auto* count = reinterpret_cast<WindowCount*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == count->process) ++count->windows;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM context) {
    CountChild(hwnd, context);
    ::EnumChildWindows(hwnd, CountChild, context);
    return TRUE;
}

long long OwnWindows() {
    WindowCount count{::GetCurrentProcessId(), 0};
    ::EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
    return count.windows;
}

// Wine answers GetGuiResources with nothing, but keeps GDI objects in a table indexed by the
// handle's low word and accepts a handle given by that word alone; the live entries are the
// objects the process holds. On Windows this count means nothing and GetGuiResources answers.
long long GdiObjectsInTable() {
    long long live = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index) {
        if (::GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++live;
    }
    return live;
}

// Wine answers GetProcessHandleCount with zero; the system's handle list, counted for this
// process, is the figure then.
long long HandlesInSystemList() {
    struct HandleEntry {
        ULONG ownerProcess;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    struct HandleList {
        ULONG count;
        HandleEntry entries[1];
    };
    using QueryFunction = LONG(WINAPI*)(int, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    constexpr int kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::string buffer(1 << 16, '\0');
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        if (status != 0) return -1;
        break;
    }
    const ULONG count = reinterpret_cast<const HandleList*>(buffer.data())->count;
    const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + offsetof(HandleList, entries));
    const ULONG self = ::GetCurrentProcessId();
    long long own = 0;
    for (ULONG i = 0; i < count; ++i) {
        if (entries[i].ownerProcess == self) ++own;
    }
    return own;
}

long long GuiResources(DWORD which) {
    ::SetLastError(0);
    const DWORD count = ::GetGuiResources(::GetCurrentProcess(), which);
    return count == 0 && ::GetLastError() != 0 ? -1 : static_cast<long long>(count);
}
}  // namespace

void MarkStopStep(StopStep step) { g_stamps[static_cast<int>(step)] = MicrosecondsNow(); }

void WriteStopLog(const char* activity, std::size_t events, std::size_t capacity) {
    // In the order of StopStep; a step without its name here stops the build.
    static constexpr const char* kNames[] = {"esc_us",   "worker_us", "handled_us", "caption_hidden_us",
                                             "shown_us", "unhooked_us"};
    static_assert(sizeof kNames / sizeof kNames[0] == kStepCount, "every StopStep needs its name in kNames");
    std::string line = activity;
    for (int i = 0; i < kStepCount; ++i) {
        const long long stamp = g_stamps[i].exchange(0);
        line += " " + std::string(kNames[i]) + "=" + std::to_string(stamp == 0 ? -1 : stamp);
    }
    DWORD handles = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &handles)) handles = 0;
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    const long long sampleStart = MicrosecondsNow();
    const long long gdiInTable = GdiObjectsInTable();
    line += " events=" + std::to_string(events) + " capacity=" + std::to_string(capacity) +
            " handles=" + std::to_string(handles) + " handles_in_list=" + std::to_string(HandlesInSystemList()) +
            " gdi=" + std::to_string(GuiResources(GR_GDIOBJECTS)) +
            " user=" + std::to_string(GuiResources(GR_USEROBJECTS)) + " gdi_in_table=" + std::to_string(gdiInTable) +
            " windows=" + std::to_string(OwnWindows()) +
            " working_set=" + std::to_string(static_cast<unsigned long long>(memory.WorkingSetSize)) +
            " private=" + std::to_string(static_cast<unsigned long long>(memory.PrivateUsage)) +
            " pagefile=" + std::to_string(static_cast<unsigned long long>(memory.PagefileUsage)) +
            " sample_us=" + std::to_string(MicrosecondsNow() - sampleStart) + "\n";

    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return;
    const std::wstring path = std::wstring(folder) + L"pelagon-stops.txt";
    // Appended whole with one write, so a reader polling the file never sees half a line.
    const UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
