#include "player/SystemReplayEnvironment.h"

#include <timeapi.h>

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
using SetThreadDpiAwarenessContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// A sleep in 100 ns units. Under Wine, unalertable, it is a host sleep with no server request,
// and ends some 70 us late where a timer ends up to a millisecond late; on Windows it ends on
// the next timer tick, and the wait learns that from the first nap.
SystemReplayEnvironment::DelayExecutionFunction DelayExecution() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return nullptr;
    return reinterpret_cast<SystemReplayEnvironment::DelayExecutionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtDelayExecution")));
}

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

// Windows 10 1607 and later; null before.
SetThreadDpiAwarenessContextFunction ThreadDpiSetter() {
    HMODULE user = ::GetModuleHandleW(L"user32.dll");
    if (user == nullptr) return nullptr;
    return reinterpret_cast<SetThreadDpiAwarenessContextFunction>(
        reinterpret_cast<void*>(::GetProcAddress(user, "SetThreadDpiAwarenessContext")));
}

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

std::uint64_t CounterNow() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart);
}
}  // namespace

std::int64_t CounterToNanoseconds(std::uint64_t counter, std::uint64_t frequency) {
    // Split so that counter * 10^9 cannot overflow.
    return static_cast<std::int64_t>(counter / frequency * kNanosecondsPerSecond +
                                     counter % frequency * kNanosecondsPerSecond / frequency);
}

std::int64_t HundredNanosecondsUntil(std::int64_t dueNs, std::uint64_t now, std::uint64_t frequency) {
    if (dueNs <= 0) return 0;
    // The first counter value whose nanosecond is dueNs or later, split like the conversion.
    const auto dueAt = static_cast<std::uint64_t>(dueNs);
    const std::uint64_t due = dueAt / kNanosecondsPerSecond * frequency +
                              (dueAt % kNanosecondsPerSecond * frequency + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
    if (now >= due) return 0;
    const std::uint64_t ticks = due - now;
    return static_cast<std::int64_t>(ticks / frequency * 10000000 + (ticks % frequency * 10000000 + frequency - 1) / frequency);
}

SystemReplayEnvironment::SystemReplayEnvironment(const std::atomic<bool>& playing, HANDLE stop)
    : m_playing(playing), m_stop(stop) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    m_frequency = static_cast<std::uint64_t>(frequency.QuadPart);
    m_timer.reset(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS));
    if (!m_timer) m_raisedTimerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    m_optedOutOfThrottling = HonourTimerResolution(true);
    m_delayExecution = DelayExecution();
    // The low-level mouse hook reports per-monitor-aware screen coordinates, while
    // SetCursorPos reads its point in the calling thread's DPI awareness; the program is
    // system-aware, so on a monitor whose DPI differs from the system's Windows would scale
    // the point and the click would land elsewhere. In a per-monitor context the recorded
    // point is the point. Where the call is missing, nothing scales per monitor either.
    if (const SetThreadDpiAwarenessContextFunction setContext = ThreadDpiSetter()) {
        m_previousDpiContext = setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        if (m_previousDpiContext == nullptr) m_previousDpiContext = setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
    // A thread's first call into the window system sets it up for input; under Wine that
    // opens the thread's own display connection, about 20 ms. Paying it here keeps it out of
    // the first recorded pause. The lookup itself changes nothing.
    ::MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC);
}

SystemReplayEnvironment::~SystemReplayEnvironment() {
    if (m_previousDpiContext != nullptr) ThreadDpiSetter()(m_previousDpiContext);
    if (m_optedOutOfThrottling) HonourTimerResolution(false);
    if (m_raisedTimerResolution) ::timeEndPeriod(1);
}

std::int64_t SystemReplayEnvironment::Now() { return CounterToNanoseconds(CounterNow(), m_frequency); }

bool SystemReplayEnvironment::ArmWaitableTimer(HANDLE timer, LONGLONG due) {
    LARGE_INTEGER when;
    when.QuadPart = due;
    return ::SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE) != FALSE;
}

class SystemReplayEnvironment::TimerSteps : public TimerWaitSteps {
public:
    explicit TimerSteps(SystemReplayEnvironment& env) : m_env(env) {}

    std::int64_t Now() override { return m_env.Now(); }
    bool Playing() override { return m_env.Playing(); }
    // Under Wine a yield is one system call, with no server request, and returns within
    // microseconds when nothing else is ready.
    void LetOthersRun() override { ::SwitchToThread(); }

    bool Nap(std::int64_t ns) override {
        if (m_env.m_delayExecution == nullptr) return false;
        LARGE_INTEGER interval;
        interval.QuadPart = -((ns + 99) / 100);
        if (m_env.m_delayExecution(FALSE, &interval) >= 0) return true;
        // Refused: not asked again in this play.
        m_env.m_delayExecution = nullptr;
        return false;
    }

    SleepEnd SleepUntil(std::int64_t untilNs) override {
        // Relative: a waitable timer's absolute due times are wall-clock times, which can be set.
        const std::int64_t wait = HundredNanosecondsUntil(untilNs, CounterNow(), m_env.m_frequency);
        if (wait == 0) return SleepEnd::Reached;
        if (!m_env.m_armTimer(m_env.m_timer.get(), -wait)) return SleepEnd::Failed;
        const HANDLE either[] = {m_env.m_stop, m_env.m_timer.get()};
        switch (::WaitForMultipleObjects(2, either, FALSE, INFINITE)) {
        case WAIT_OBJECT_0:
            return SleepEnd::Stopped;
        case WAIT_OBJECT_0 + 1:
            return SleepEnd::Reached;
        default:
            return SleepEnd::Failed;
        }
    }

private:
    SystemReplayEnvironment& m_env;
};

void SystemReplayEnvironment::Wait(std::int64_t dueNs) {
    if (!m_timer) {
        SleepOneStep();
        return;
    }
    TimerSteps steps(*this);
    if (!WaitEarlyThenYield(dueNs, m_lead, m_napLead, steps)) SleepOneStep();
}

void SystemReplayEnvironment::SleepOneStep() {
    // At the default resolution Sleep(1) lasts a whole system tick, up to 15.6 ms. The
    // resolution is raised here once when the timer exists but cannot be armed, and
    // given back by the destructor.
    if (!m_raisedTimerResolution) m_raisedTimerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    ::Sleep(1);
}

bool SystemReplayEnvironment::Playing() { return m_playing.load(); }

void SystemReplayEnvironment::PlaceCursor(std::int32_t x, std::int32_t y) { ::SetCursorPos(x, y); }

void SystemReplayEnvironment::InjectButton(std::int32_t action) {
    ::mouse_event(static_cast<DWORD>(action), 0, 0, 0, 0);
}
