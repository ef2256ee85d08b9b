#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "framework/UniqueOwner.h"
#include "mevtool/MevTool.h"
#include "mevtool/play/PlaySession.h"
#include "mevtool/record/RecordSession.h"
#include "mevtool/system/WindowsText.h"

namespace {

// UTF-8 text to a standard handle: a console gets it as UTF-16 through WriteConsoleW,
// whatever its code page; a pipe or file gets the bytes unchanged, with no "\r" added, so a
// .mev written to standard output stays whole.
class StandardHandleBuffer : public std::streambuf {
public:
    explicit StandardHandleBuffer(DWORD which) : m_handle(::GetStdHandle(which)) {
        DWORD mode = 0;
        m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE &&
                    ::GetConsoleMode(m_handle, &mode) != FALSE;
    }
    ~StandardHandleBuffer() override { Flush(); }
    bool IsConsole() const { return m_console; }
    HANDLE Handle() const { return m_handle; }
    // Why the first failed write failed, as the system said.
    OutputFailure Failure() const {
        OutputFailure failure;
        // A pipe whose reader has gone: ERROR_NO_DATA while it closes, ERROR_BROKEN_PIPE after;
        // Wine answers ERROR_PIPE_NOT_CONNECTED.
        failure.readerGone =
            m_error == ERROR_BROKEN_PIPE || m_error == ERROR_NO_DATA || m_error == ERROR_PIPE_NOT_CONNECTED;
        failure.reason = SystemReason(m_error);
        return failure;
    }

protected:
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
        // After a failure nothing more is written: the output is cut either way.
        if (m_failed) {
            m_pending.clear();
            return;
        }
        if (m_console) {
            // A character cut at the end waits for its remaining bytes.
            std::size_t whole = m_pending.size();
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
            // A pipe may take part of a write (Wine's do when the reader has gone); the rest
            // is written again, and that write tells why it fails.
            std::size_t done = 0;
            while (done < m_pending.size()) {
                DWORD written = 0;
                if (!::WriteFile(m_handle, m_pending.data() + done, static_cast<DWORD>(m_pending.size() - done),
                                 &written, nullptr)) {
                    Fail(::GetLastError());
                    break;
                }
                if (written == 0) {
                    Fail(ERROR_WRITE_FAULT);
                    break;
                }
                done += written;
            }
            m_pending.clear();
        }
    }
    void WriteConsoleText(const std::string& text) {
        if (text.empty()) return;
        const std::wstring wide = ShownWideFromUtf8(text);
        DWORD written = 0;
        if (!::WriteConsoleW(m_handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
            Fail(::GetLastError());
        }
    }
    void Fail(DWORD error) {
        m_failed = true;
        m_error = error;
    }

    HANDLE m_handle;
    bool m_console = false;
    bool m_failed = false;
    DWORD m_error = ERROR_SUCCESS;
    std::string m_pending;
};

// True when `path` is the file standard output was redirected to.
bool NamesFileOf(HANDLE out, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION outInfo{};
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(out, &outInfo)) return false;
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return false;
    const UniqueFileHandle handle(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = ::GetFileInformationByHandle(handle.get(), &info);
    return got && info.dwVolumeSerialNumber == outInfo.dwVolumeSerialNumber &&
           info.nFileIndexHigh == outInfo.nFileIndexHigh && info.nFileIndexLow == outInfo.nFileIndexLow;
}

}  // namespace

// Wide arguments, so folder and file names outside the system code page arrive whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));

    StandardHandleBuffer outBuffer(STD_OUTPUT_HANDLE);
    StandardHandleBuffer errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    // "-" reads a .mev as it is: no "\r\n" turned into "\n", no stop at a 0x1A byte.
    if (_fileno(stdin) >= 0) _setmode(_fileno(stdin), _O_BINARY);
    StandardStreams streams{stdin, out, err, outBuffer.IsConsole(), nullptr, nullptr, false, nullptr, nullptr};
    streams.namesOut = [&outBuffer](const std::string& path) { return NamesFileOf(outBuffer.Handle(), path); };
    streams.outFailure = [&outBuffer] { return outBuffer.Failure(); };
    streams.errIsTerminal = errBuffer.IsConsole();
    streams.openPlaySession = OpenPlaySession;
    streams.openRecordSession = OpenRecordSession;
    const int status = RunMevTool(arguments, streams);
    err.flush();
    return status;
}
