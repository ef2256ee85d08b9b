#include "mevtool/io/ProgressLine.h"

#include <algorithm>
#include <chrono>
#include <sstream>

ProgressLine::ProgressLine(std::ostream& err, std::function<std::string()> text, FirstShown first)
    : m_err(err), m_text(std::move(text)) {
    m_thread = std::thread([this, first] { Run(first); });
}

ProgressLine::~ProgressLine() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
}

void ProgressLine::Run(FirstShown first) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (first == FirstShown::AtOnce) Show();
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; })) Show();
}

void ProgressLine::Show() {
    std::string line = m_text();
    if (line.empty()) return;
    // Padded to the widest line shown, so a shorter one leaves nothing of it behind.
    const std::size_t length = line.size();
    if (length < m_width) line += std::string(m_width - length, ' ');
    m_width = std::max(m_width, length);
    m_err << '\r' << line << std::flush;
}

std::string SecondsText(std::int64_t ms) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << static_cast<double>(ms) / 1000.0 << " s";
    return text.str();
}
