/*
 * Converts the wide command line to UTF-8, runs RunMevTool on it and carries the two output
 * streams to the standard handles. Text written to a stream gathers in the pending bytes of its
 * StandardHandleBuffer and goes out when a chunk is full, on a flush and at destruction. A failed
 * write sets a flag in the buffer, so wmain flushes both streams before it asks for that flag and
 * settles the exit status.
 */
#include <windows.h>

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "mevtool/MevTool.h"

namespace {

// The first call measures and the second converts. With -1 as the input length both count the
// terminating zero, so "ab" measures 3. A length of 1 is an empty argument and 0 a failed
// conversion; both give an empty string.
std::string Utf8(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();  // the terminating zero
    return narrow;
}

// UTF-8 text to a standard handle: a console gets it as UTF-16 through WriteConsoleW,
// whatever its code page; a pipe or file gets the bytes unchanged, with no "\r" added.
class StandardHandleBuffer : public std::streambuf {
public:
    explicit StandardHandleBuffer(DWORD which) : m_handle(::GetStdHandle(which)) {
        DWORD mode = 0;
        // GetConsoleMode succeeds only on a console handle, so its success tells a console from a
        // pipe or file. The mode itself is not used.
        m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE &&
                    ::GetConsoleMode(m_handle, &mode) != FALSE;
    }
    ~StandardHandleBuffer() override { Flush(); }
    bool Failed() const { return m_failed; }

protected:
    // No put area is ever set, so single characters arrive here one by one and m_pending is the
    // only buffer.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        m_pending.push_back(traits_type::to_char_type(c));
        if (m_pending.size() >= kChunk) Flush();
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        m_pending.append(data, static_cast<std::size_t>(size));
        if (m_pending.size() >= kChunk) Flush();
        return size;
    }
    int sync() override {
        Flush();
        return m_failed ? -1 : 0;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;

    void Flush() {
        if (m_pending.empty()) return;
        if (m_console) {
            // A character cut at the end waits for its remaining bytes.
            std::size_t whole = m_pending.size();
            // Counts the continuation bytes at the end, at most 3. If the bytes end in E2 82, back
            // is 1 and the lead E2 needs 3 bytes but has 2, so both stay pending until the third
            // arrives.
            std::size_t back = 0;
            while (back < 3 && back < whole &&
                   (static_cast<unsigned char>(m_pending[whole - 1 - back]) & 0xC0) == 0x80) {
                ++back;
            }
            if (back < whole) {
                const unsigned char lead = static_cast<unsigned char>(m_pending[whole - 1 - back]);
                const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (needed > back + 1) whole -= back + 1;
            }
            WriteConsoleText(m_pending.substr(0, whole));
            m_pending.erase(0, whole);
        } else {
            // A short write counts as failed too. The bytes are dropped either way, so nothing is
            // sent twice.
            DWORD written = 0;
            if (!::WriteFile(m_handle, m_pending.data(), static_cast<DWORD>(m_pending.size()), &written,
                             nullptr) ||
                written != m_pending.size()) {
                m_failed = true;
            }
            m_pending.clear();
        }
    }
    void WriteConsoleText(const std::string& text) {
        if (text.empty()) return;
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                 nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
        DWORD written = 0;
        if (!::WriteConsoleW(m_handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
            m_failed = true;
        }
    }

    HANDLE m_handle;
    bool m_console = false;
    // Never reset: one failed write marks the whole run.
    bool m_failed = false;
    std::string m_pending;
};

}  // namespace

// Wide arguments, so folder and file names outside the system code page arrive whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8(argv[i]));

    // The buffers are declared before the streams that point to them, so they are destroyed after
    // them.
    StandardHandleBuffer outBuffer(STD_OUTPUT_HANDLE);
    StandardHandleBuffer errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const int status = RunMevTool(arguments, out, err);
    out.flush();
    err.flush();
    // A result that could not be written out is a failed write.
    if (outBuffer.Failed()) return 2;
    return status;
}
