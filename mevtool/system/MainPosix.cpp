#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "mevtool/MevTool.h"
#include "mevtool/play/PlaySession.h"
#include "mevtool/record/RecordSession.h"

namespace {

// Standard output written with write(2) itself, so the reason a write failed is known: a
// closed pipe (EPIPE, SIGPIPE being ignored) ends the program quietly, anything else is
// reported.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor) : m_descriptor(descriptor) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (!Flush()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const char* data = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        setp(m_buffer, m_buffer + sizeof m_buffer);
        // After a failure nothing more is written: the output is cut either way.
        if (m_error != 0) return false;
        while (left > 0) {
            const ssize_t written = write(m_descriptor, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                m_error = errno;
                return false;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int m_descriptor;
    int m_error = 0;
    char m_buffer[1 << 16];
};

bool NamesStandardOutput(const std::string& path) {
    struct stat target {};
    struct stat out {};
    return stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &out) == 0 && target.st_dev == out.st_dev &&
           target.st_ino == out.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe is then a failed write (EPIPE) that the program answers itself.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    DescriptorBuffer outBuffer(STDOUT_FILENO);
    std::ostream out(&outBuffer);
    StandardStreams streams{stdin, out, std::cerr, false, nullptr, nullptr, false, nullptr, nullptr};
    streams.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    streams.errIsTerminal = isatty(STDERR_FILENO) != 0;
    streams.openPlaySession = OpenPlaySession;
    streams.openRecordSession = OpenRecordSession;
    streams.namesOut = NamesStandardOutput;
    streams.outFailure = [&outBuffer] {
        const int error = outBuffer.Error();
        return OutputFailure{error == EPIPE, error != 0 ? std::strerror(error) : std::string()};
    };
    return RunMevTool(arguments, streams);
}
