#include "mevtool/x11/LostDisplay.h"

#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

struct Ending {
    std::string prefix;
    LostDisplay::Release release;
};

std::atomic<Ending*> g_ending{nullptr};
std::atomic<bool> g_endClaimed{false};

int OnIoError(Display* lost) { LostDisplay::End(lost); }

void WriteAll(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

LostDisplay::LostDisplay(std::string prefix, Release release) {
    g_ending = new Ending{std::move(prefix), std::move(release)};
    g_endClaimed = false;
    m_previous = XSetIOErrorHandler(&OnIoError);
}

LostDisplay::~LostDisplay() {
    XSetIOErrorHandler(m_previous);
    delete g_ending.exchange(nullptr);
}

void LostDisplay::End(Display* lost) {
    // Set on the thread that releases: a second connection lost during the release (the server
    // gone takes both) comes back here, and then only the words are left to say.
    static thread_local bool releasing = false;
    Ending* ending = g_ending.load();
    if (!releasing) {
        if (g_endClaimed.exchange(true)) {
            for (;;) pause();
        }
        releasing = true;
        if (ending != nullptr && ending->release) ending->release(lost);
    }
    const char* name = DisplayString(lost);
    // Over a progress line, if one is shown.
    std::string text = isatty(STDERR_FILENO) ? "\r\033[K" : "";
    text += (ending != nullptr ? ending->prefix : std::string("mevtool")) + ": lost the connection to display " +
            (name != nullptr ? name : "") + "\n";
    WriteAll(text);
    _exit(2);
}
