// PlacementCost: how long SetCursorPos takes on a fresh thread, as the playback thread meets it.
// Each round starts a new thread and times its first SetCursorPos and four more; every other round
// first makes the same set-up lookup as the playback thread (MapVirtualKeyW) and times that too.
// Prints one JSON object with the medians in milliseconds.
//
// usage: PlacementCost.exe [ROUNDS] [X Y]     (default 10 rounds, points around 400,400)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

LARGE_INTEGER g_frequency = {};
int g_x = 400;
int g_y = 400;

double NowMs() {
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

struct Round {
    bool setUp = false;
    double setUpMs = 0;
    double firstMs = 0;
    std::vector<double> laterMs;
};

DWORD WINAPI RunRound(LPVOID parameter) {
    Round& round = *static_cast<Round*>(parameter);
    if (round.setUp) {
        const double start = NowMs();
        MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC);
        round.setUpMs = NowMs() - start;
    }
    for (int i = 0; i < 5; ++i) {
        const double start = NowMs();
        SetCursorPos(g_x + 7 * i, g_y + 3 * i);
        const double took = NowMs() - start;
        if (i == 0)
            round.firstMs = took;
        else
            round.laterMs.push_back(took);
    }
    return 0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    QueryPerformanceFrequency(&g_frequency);
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 10;
    if (argc > 3) {
        g_x = _wtoi(argv[2]);
        g_y = _wtoi(argv[3]);
    }
    if (rounds < 2) {
        std::fwprintf(stderr, L"usage: PlacementCost [ROUNDS >= 2] [X Y]\n");
        return 2;
    }
    // The process's own connection is made here, as the dialog's thread makes it in Pelagon.
    SetCursorPos(g_x, g_y);

    std::vector<double> plainFirst, setUpFirst, setUp, later;
    for (int i = 0; i < rounds; ++i) {
        Round round;
        round.setUp = i % 2 == 1;
        HANDLE thread = CreateThread(nullptr, 0, RunRound, &round, 0, nullptr);
        if (thread == nullptr) return 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        (round.setUp ? setUpFirst : plainFirst).push_back(round.firstMs);
        if (round.setUp) setUp.push_back(round.setUpMs);
        later.insert(later.end(), round.laterMs.begin(), round.laterMs.end());
    }
    std::printf("{\"rounds\": %d, \"first_ms\": %.3f, \"later_ms\": %.3f, \"set_up_ms\": %.3f, "
                "\"first_after_set_up_ms\": %.3f}\n",
                rounds, Median(plainFirst), Median(later), Median(setUp), Median(setUpFirst));
    return 0;
}
