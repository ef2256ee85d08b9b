// StopWatch: the benchmark's helper inside the Wine prefix for timing stops. It lives for a whole
// measurement and answers one command per line on stdin with lines on stdout, so each question
// costs a pipe round trip rather than a Wine process start (about 0.2 s).
//
// Times are QueryPerformanceCounter in microseconds, the clock TargetWindow logs with and which
// all Wine processes share.
//
//   now                      -> now US
//   hook                     -> hooked US     (re)installs its low-level keyboard hook; the newest
//                                             hook is called first, so after a program under test
//                                             hooks Esc (and swallows it), this puts ours ahead
//   presses                  -> press US VK ... end    key-downs its hook saw since the last ask
//   visible WND              -> visible 0|1
//   post WND MSG WPARAM LPARAM -> posted US
//   windows TITLE            -> window WND OWNER VISIBLE ENABLED CLASS ... end   top-level windows
//                                             titled exactly TITLE
//   settext WND ID TEXT      -> set 0|1       WM_SETTEXT to the descendant control with that id
//   text WND ID              -> text TEXT
//   floor N                  -> post_us V... / timer_us V... / show_us V... / hide_us V... / end
//                                             Wine's own costs on the steps of a stop, N samples
//                                             each: a message posted to another thread until it
//                                             is taken, a 1 ms high-resolution timer wait, and
//                                             ShowWindow showing and hiding a small window of its
//                                             own
//   quit
//
// usage: StopWatch.exe
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/tools/SharedClock.h"
#include "tests/tools/Utf8Text.h"
#include "tests/tools/WindowLookup.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr UINT kRehook = WM_APP + 1;
constexpr UINT kPing = WM_APP + 2;

HHOOK g_hook = nullptr;
DWORD g_hookThread = 0;
HANDLE g_hookDone = nullptr;
std::mutex g_pressesLock;
std::vector<std::pair<long long, DWORD>> g_presses;

void Reply(const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Hex(const void* value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(value)));
    return buffer;
}

HWND ParseWindow(const std::string& text) { return reinterpret_cast<HWND>(std::strtoull(text.c_str(), nullptr, 0)); }

LRESULT CALLBACK KeyboardProc(int code, WPARAM wparam, LPARAM lparam) {
    // Stamped before anything else, then passed on at once: the program under test is next.
    const long long now = Microseconds();
    if (code == HC_ACTION && (wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN)) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        std::lock_guard<std::mutex> lock(g_pressesLock);
        g_presses.emplace_back(now, key->vkCode);
    }
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

DWORD WINAPI HookThread(LPVOID) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(g_hookDone);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kRehook) {
            if (g_hook) UnhookWindowsHookEx(g_hook);
            g_hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, GetModuleHandleW(nullptr), 0);
            SetEvent(g_hookDone);
            continue;
        }
        DispatchMessageW(&message);
    }
    return 0;
}

struct PingReceiver {
    DWORD thread = 0;
    HANDLE taken = nullptr;
    long long takenAt = 0;
};

DWORD WINAPI PingThread(LPVOID parameter) {
    auto* receiver = static_cast<PingReceiver*>(parameter);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(receiver->taken);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kPing) {
            receiver->takenAt = Microseconds();
            SetEvent(receiver->taken);
        }
    }
    return 0;
}

std::string Joined(const char* name, const std::vector<long long>& values) {
    std::string line = name;
    for (long long value : values) line += " " + std::to_string(value);
    return line;
}

void Floor(int samples) {
    PingReceiver receiver;
    receiver.taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, PingThread, &receiver, 0, &receiver.thread);
    WaitForSingleObject(receiver.taken, INFINITE);
    std::vector<long long> posted;
    for (int i = 0; i < samples; ++i) {
        const long long sent = Microseconds();
        PostThreadMessageW(receiver.thread, kPing, 0, 0);
        WaitForSingleObject(receiver.taken, INFINITE);
        posted.push_back(receiver.takenAt - sent);
        Sleep(2);
    }
    PostThreadMessageW(receiver.thread, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(receiver.taken);
    Reply(Joined("post_us", posted));

    std::vector<long long> waited;
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    for (int i = 0; timer && i < samples; ++i) {
        LARGE_INTEGER due;
        due.QuadPart = -10000;
        const long long start = Microseconds();
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        WaitForSingleObject(timer, INFINITE);
        waited.push_back(Microseconds() - start);
    }
    if (timer) CloseHandle(timer);
    Reply(Joined("timer_us", waited));

    // A small window in the screen's corner, shown without activation so the focus stays put.
    std::vector<long long> shown;
    std::vector<long long> hidden;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"StopWatch floor", WS_POPUP, 0, 0, 40,
                                  20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int i = 0; window && i < samples; ++i) {
        const long long start = Microseconds();
        ShowWindow(window, SW_SHOWNA);
        shown.push_back(Microseconds() - start);
        const long long hideStart = Microseconds();
        ShowWindow(window, SW_HIDE);
        hidden.push_back(Microseconds() - hideStart);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(2);
    }
    if (window) DestroyWindow(window);
    Reply(Joined("show_us", shown));
    Reply(Joined("hide_us", hidden));
    Reply("end");
}

struct IdSearch {
    int id;
    HWND found;
};

BOOL CALLBACK FindId(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<IdSearch*>(context);
    if (GetDlgCtrlID(hwnd) != search->id) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND Descendant(HWND parent, int id) {
    IdSearch search{id, nullptr};
    EnumChildWindows(parent, FindId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::string> Words(const std::string& line, size_t count, std::string& rest) {
    std::vector<std::string> words;
    size_t position = 0;
    while (words.size() < count) {
        while (position < line.size() && line[position] == ' ') ++position;
        if (position >= line.size()) break;
        const size_t end = line.find(' ', position);
        words.push_back(line.substr(position, end == std::string::npos ? std::string::npos : end - position));
        position = end == std::string::npos ? line.size() : end;
    }
    rest = position < line.size() ? line.substr(position + 1) : std::string();
    return words;
}

bool Answer(const std::string& line) {
    std::string rest;
    const std::vector<std::string> words = Words(line, 5, rest);
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "quit") return false;
    if (command == "now") {
        Reply("now " + std::to_string(Microseconds()));
    } else if (command == "hook") {
        PostThreadMessageW(g_hookThread, kRehook, 0, 0);
        WaitForSingleObject(g_hookDone, INFINITE);
        Reply(std::string(g_hook ? "hooked " : "error hook ") + std::to_string(Microseconds()));
    } else if (command == "presses") {
        std::vector<std::pair<long long, DWORD>> presses;
        {
            std::lock_guard<std::mutex> lock(g_pressesLock);
            presses.swap(g_presses);
        }
        for (const auto& press : presses)
            Reply("press " + std::to_string(press.first) + " " + std::to_string(press.second));
        Reply("end");
    } else if (command == "visible" && words.size() == 2) {
        Reply(std::string("visible ") + (IsWindowVisible(ParseWindow(words[1])) ? "1" : "0"));
    } else if (command == "post" && words.size() == 5) {
        const bool posted = PostMessageW(ParseWindow(words[1]), static_cast<UINT>(std::strtoul(words[2].c_str(), nullptr, 0)),
                                         static_cast<WPARAM>(std::strtoull(words[3].c_str(), nullptr, 0)),
                                         static_cast<LPARAM>(std::strtoll(words[4].c_str(), nullptr, 0)));
        Reply(std::string(posted ? "posted " : "error post ") + std::to_string(Microseconds()));
    } else if (command == "windows" && words.size() >= 2) {
        const std::vector<std::string> titleWords = Words(line, 1, rest);
        for (HWND hwnd : TopLevelWindowsTitled(Wide(rest))) {
            wchar_t name[256] = {};
            GetClassNameW(hwnd, name, 256);
            Reply("window " + Hex(hwnd) + " " + Hex(GetWindow(hwnd, GW_OWNER)) + " " +
                  (IsWindowVisible(hwnd) ? "1" : "0") + " " + (IsWindowEnabled(hwnd) ? "1" : "0") + " " + Utf8(name));
        }
        Reply("end");
    } else if (command == "settext" && words.size() >= 3) {
        Words(line, 3, rest);
        HWND control = Descendant(ParseWindow(words[1]), std::atoi(words[2].c_str()));
        DWORD_PTR result = 0;
        const std::wstring text = Wide(rest);
        const bool set = control && SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                                        SMTO_ABORTIFHUNG, 5000, &result);
        Reply(std::string("set ") + (set && result ? "1" : "0"));
    } else if (command == "text" && words.size() == 3) {
        HWND control = Descendant(ParseWindow(words[1]), std::atoi(words[2].c_str()));
        wchar_t buffer[1024] = {};
        DWORD_PTR copied = 0;
        if (control)
            SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                                &copied);
        Reply("text " + Utf8(buffer));
    } else if (command == "floor" && words.size() == 2) {
        Floor(std::atoi(words[1].c_str()));
    } else {
        Reply("error unknown command: " + line);
    }
    return true;
}

}  // namespace

int wmain() {
    g_hookDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, HookThread, nullptr, 0, &g_hookThread);
    WaitForSingleObject(g_hookDone, INFINITE);
    Reply("ready " + std::to_string(Microseconds()));

    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!Answer(line)) {
                PostThreadMessageW(g_hookThread, WM_QUIT, 0, 0);
                WaitForSingleObject(thread, 2000);
                return 0;
            }
        }
    }
    return 0;
}
