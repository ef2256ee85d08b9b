#include "player/PlaybackTiming.h"

#include <timeapi.h>

#include "ui/PelagonDlg.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
// Timer-resolution throttling control; looked up at run time because older systems do
// not have it.
constexpr ULONG kPowerThrottlingCurrentVersion = 1;
constexpr ULONG kPowerThrottlingIgnoreTimerResolution = 0x4;
constexpr int kProcessPowerThrottling = 4;  // PROCESS_INFORMATION_CLASS value

struct PowerThrottlingState {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};

using SetProcessInformationFunction = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// Opting out keeps timer-resolution requests honoured while the dialog is hidden; an
// empty control mask hands the decision back to the system.
bool HonourTimerResolution(bool honour) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setInformation = reinterpret_cast<SetProcessInformationFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")));
    if (setInformation == nullptr) return false;
    PowerThrottlingState state{kPowerThrottlingCurrentVersion,
                               honour ? kPowerThrottlingIgnoreTimerResolution : 0UL, 0UL};
    return setInformation(::GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof(state)) != FALSE;
}
}  // namespace

std::uint32_t CounterToMilliseconds(std::uint64_t counter, std::uint64_t frequency) {
    // Split so that counter * 1000 cannot overflow.
    const std::uint64_t whole = counter / frequency;
    const std::uint64_t rest = counter % frequency;
    return static_cast<std::uint32_t>(whole * 1000 + rest * 1000 / frequency);
}

SystemReplayEnvironment::SystemReplayEnvironment() {
    ::QueryPerformanceFrequency(&m_frequency);
    m_timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                       TIMER_ALL_ACCESS);
    if (m_timer == nullptr) m_raisedTimerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    m_optedOutOfThrottling = HonourTimerResolution(true);
    // A thread's first call into the window system sets it up for input; under Wine that
    // opens the thread's own display connection, about 20 ms. Paying it here keeps it out of
    // the first recorded pause. The lookup itself changes nothing.
    ::MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC);
}

SystemReplayEnvironment::~SystemReplayEnvironment() {
    if (m_optedOutOfThrottling) HonourTimerResolution(false);
    if (m_raisedTimerResolution) ::timeEndPeriod(1);
    if (m_timer != nullptr) ::CloseHandle(m_timer);
}

std::uint32_t SystemReplayEnvironment::Now() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return CounterToMilliseconds(static_cast<std::uint64_t>(counter.QuadPart),
                                 static_cast<std::uint64_t>(m_frequency.QuadPart));
}

bool SystemReplayEnvironment::ArmWaitableTimer(HANDLE timer, LONGLONG due) {
    LARGE_INTEGER when;
    when.QuadPart = due;
    return ::SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE) != FALSE;
}

void SystemReplayEnvironment::Pause() {
    if (m_timer != nullptr) {
        // One millisecond, relative, in 100 ns units.
        if (m_armTimer(m_timer, -10000)) {
            ::WaitForSingleObject(m_timer, INFINITE);
            return;
        }
    }
    // At the default resolution Sleep(1) lasts a whole system tick, up to 15.6 ms. The
    // resolution is raised here once when the timer exists but cannot be armed, and
    // given back by the destructor.
    if (!m_raisedTimerResolution) m_raisedTimerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    ::Sleep(1);
}

bool SystemReplayEnvironment::Playing() { return g_playing.load(); }

void SystemReplayEnvironment::PlaceCursor(std::int32_t x, std::int32_t y) { ::SetCursorPos(x, y); }

void SystemReplayEnvironment::InjectButton(std::int32_t action) {
    ::mouse_event(static_cast<DWORD>(action), 0, 0, 0, 0);
}
