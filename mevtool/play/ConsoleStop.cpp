#include "mevtool/play/ConsoleStop.h"

#include <chrono>
#include <utility>

bool EndsTheProcess(std::uint32_t controlType) {
    using namespace ConsoleControlValues;
    return controlType == kCtrlClose || controlType == kCtrlLogoff || controlType == kCtrlShutdown;
}

void ConsoleStop::Attach(std::function<void()> requestStop) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requestStop = std::move(requestStop);
    m_released = false;
}

void ConsoleStop::Released() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requestStop = nullptr;
        m_released = true;
    }
    m_releasedChanged.notify_all();
}

ConsoleAnswer ConsoleStop::Answer(std::uint32_t controlType, std::uint32_t boundMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Under the lock, so the play cannot finish and go while its stop is being asked.
    if (m_requestStop) m_requestStop();
    if (!EndsTheProcess(controlType)) return ConsoleAnswer::AtOnce;
    const bool released =
        m_releasedChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_released; });
    return released ? ConsoleAnswer::AfterRelease : ConsoleAnswer::AfterBound;
}
