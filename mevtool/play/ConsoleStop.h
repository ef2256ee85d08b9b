#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// How `mevtool.exe play` and `record` answer their console's control events, kept apart from
// the system so that the order of the steps is tested natively: Wine forgets the buttons of a
// process it ends, so a run under Wine cannot show a button left held, or a recording left
// unwritten, by an ending that came too soon.

// The control events, as Win32 numbers them.
namespace ConsoleControlValues {
constexpr std::uint32_t kCtrlC = 0;
constexpr std::uint32_t kCtrlBreak = 1;
constexpr std::uint32_t kCtrlClose = 2;
constexpr std::uint32_t kCtrlLogoff = 5;
constexpr std::uint32_t kCtrlShutdown = 6;
}  // namespace ConsoleControlValues

// After a close (the console window closed, End task), a logoff or a shutdown the system ends
// the process as soon as the handler returns, or once its grace time is over, 5 s for a close.
// Ctrl+C and Ctrl+Break leave the ending to the program.
bool EndsTheProcess(std::uint32_t controlType);

// The longest a handler waits: a close's grace less a second, so the system never ends the
// process in the middle of a release or a write that has begun.
constexpr std::uint32_t kLongestReleaseWaitMs = 4000;

enum class ConsoleAnswer {
    AtOnce,        // the program ends the activity by itself
    AfterRelease,  // the activity was done (released, written)
    AfterBound,    // it was not done in time
};

// Stands between an activity, a play or a recording on its own thread, and the console's
// handler, on the thread the system starts for each event.
class ConsoleStop {
public:
    // An activity begins; `requestStop` stops it, from any thread.
    void Attach(std::function<void()> requestStop);

    // The activity is done: a play has released all it held (its buttons, its hook), a
    // recording is written. A handler waiting returns, and no stop is asked any more.
    void Released();

    // The handler's work: stop the activity, then, for an event after which the system ends the
    // process, wait until it is done, at most `boundMs`.
    ConsoleAnswer Answer(std::uint32_t controlType, std::uint32_t boundMs = kLongestReleaseWaitMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    std::function<void()> m_requestStop;
    bool m_released = true;  // no play holds anything
};
