#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

// The line a person watches on standard error while a play or a recording runs, rewritten in
// place five times a second by a thread of its own, so the activity's own thread never waits
// on the terminal. It is cleared when it goes, so what follows starts on a clear line.
class ProgressLine {
public:
    enum class FirstShown { AtOnce, AfterAFifth };
    // `text` is asked on the line's thread each time; an empty text leaves the line as it is.
    ProgressLine(std::ostream& err, std::function<std::string()> text, FirstShown first);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void Run(FirstShown first);
    void Show();

    std::ostream& m_err;
    std::function<std::string()> m_text;
    std::size_t m_width = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Milliseconds as seconds with one decimal: "1.2 s".
std::string SecondsText(std::int64_t ms);
