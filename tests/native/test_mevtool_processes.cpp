#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "MemoryStreams.h"
#include "ToolTestFiles.h"

// The built mevtool as a shell runs it, for what only a real process shows: a pipe whose
// reader goes away (`| head`), a full device (`>/dev/full`), a closed standard output, a
// terminal, and -o naming standard output itself.

namespace {

// Where standard output goes.
enum class Output {
    Pipe,        // read to its end
    ClosedPipe,  // a pipe whose reader closes it after the first line, as `| head -1` does
    Full,        // /dev/full
    Closed,      // no standard output at all (>&-)
    Terminal,    // a pseudo-terminal
};

struct ProcessCase {
    const char* name;
    std::vector<std::string> arguments;  // "{dir}" stands for the folder
    Output output;
    int status;
    std::string out;  // what reached standard output (for a closed pipe: how it starts)
    std::string err;
    std::string in = "";  // standard input, through a pipe
};

struct ProcessRun {
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

std::string ReadAll(int descriptor) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return text;  // the end, or EIO once a terminal's other side has gone
        }
    }
}

// The first line of a pipe, then the pipe closed.
std::string ReadFirstLineAndClose(int descriptor) {
    std::string text;
    char c = 0;
    while (read(descriptor, &c, 1) == 1) {
        text += c;
        if (c == '\n') break;
    }
    close(descriptor);
    return text;
}

ProcessRun RunProcess(const std::vector<std::string>& arguments, Output output, const std::string& in,
                      const std::string& errPath) {
    ProcessRun run;
    int inPipe[2];
    if (pipe(inPipe) != 0) return run;
    int outRead = -1;
    int outWrite = -1;
    if (output == Output::Pipe || output == Output::ClosedPipe) {
        int outPipe[2];
        if (pipe(outPipe) != 0) return run;
        outRead = outPipe[0];
        outWrite = outPipe[1];
    } else if (output == Output::Full) {
        outWrite = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (output == Output::Terminal) {
        outRead = posix_openpt(O_RDWR | O_NOCTTY);
        if (outRead < 0 || grantpt(outRead) != 0 || unlockpt(outRead) != 0) return run;
        outWrite = open(ptsname(outRead), O_RDWR | O_NOCTTY);
        // Raw, so the terminal hands over the bytes as written, without "\r" before "\n".
        termios mode{};
        tcgetattr(outWrite, &mode);
        cfmakeraw(&mode);
        tcsetattr(outWrite, TCSANOW, &mode);
    }
    const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    std::vector<char*> argv;
    const std::string program = MEVTOOL_BINARY;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // As a shell leaves it: a closed pipe would kill the program unless it sees to it.
        signal(SIGPIPE, SIG_DFL);
        dup2(inPipe[0], STDIN_FILENO);
        if (output == Output::Closed) {
            close(STDOUT_FILENO);
        } else {
            dup2(outWrite, STDOUT_FILENO);
        }
        dup2(errFile, STDERR_FILENO);
        close(inPipe[0]);
        close(inPipe[1]);
        if (outRead >= 0) close(outRead);
        if (outWrite >= 0 && outWrite != STDOUT_FILENO) close(outWrite);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(errFile);
    if (outWrite >= 0) close(outWrite);
    // Small inputs: the pipe holds them whole, so writing first cannot block.
    [[maybe_unused]] const ssize_t written = write(inPipe[1], in.data(), in.size());
    close(inPipe[1]);
    if (output == Output::ClosedPipe) {
        run.out = ReadFirstLineAndClose(outRead);
    } else if (outRead >= 0) {
        run.out = ReadAll(outRead);
        close(outRead);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = ReadFileText(errPath).value_or("");
    return run;
}

const std::string kClean = AsText(LittleEndianWords({1, 3, 0, 10, 20, 0, 50, 10, 20, 2, 90, 10, 20, 4}));
const std::string kCleanText = "script 1\n0 10 20 move\n50 10 20 left-down\n90 10 20 left-up\n";
const std::string kFast = AsText(LittleEndianWords({1, 3, 0, 10, 20, 0, 25, 10, 20, 2, 45, 10, 20, 4}));
const char kTerminalRefusal[] =
    ": standard output is a terminal, which shows no .mev file; give -o FILE, or send it to a file or a pipe\n";

const ProcessCase kProcessCases[] = {
    {"a pipe closed after the first line ends quietly", {"show", "{dir}/long.mev"}, Output::ClosedPipe, 2,
     "script 1\n", ""},
    {"an export to a pipe closed early ends quietly", {"export", "{dir}/long.mev", "--format", "csv", "-o", "-"},
     Output::ClosedPipe, 2, "script,time,x,y,action\n", ""},
    {"a full device is a failed write", {"show", "{dir}/a.mev"}, Output::Full, 2, "",
     "mevtool show: standard output: cannot write: No space left on device\n"},
    {"a full device takes no help either", {"help", "show"}, Output::Full, 2, "",
     "mevtool help: standard output: cannot write: No space left on device\n"},
    {"a .mev to a full device", {"retime", "{dir}/a.mev", "--speed", "2"}, Output::Full, 2, "",
     "mevtool retime: standard output: cannot write: No space left on device\n"},
    {"--version to a full device", {"--version"}, Output::Full, 2, "",
     "mevtool: standard output: cannot write: No space left on device\n"},
    {"a closed standard output is a failed write", {"show", "{dir}/a.mev"}, Output::Closed, 2, "",
     "mevtool show: standard output: cannot write: Bad file descriptor\n"},
    {"a .mev is refused at a terminal", {"retime", "{dir}/a.mev", "--speed", "2"}, Output::Terminal, 2, "",
     std::string("mevtool retime") + kTerminalRefusal},
    {"-o /dev/stdout at a terminal is refused for a .mev", {"pick", "{dir}/a.mev", "1", "-o", "/dev/stdout"},
     Output::Terminal, 2, "", std::string("mevtool pick") + kTerminalRefusal},
    {"text is shown at a terminal", {"show", "{dir}/a.mev"}, Output::Terminal, 0, kCleanText, ""},
    {"a .mev goes to a pipe", {"retime", "{dir}/a.mev", "--speed", "2"}, Output::Pipe, 0, kFast, ""},
    {"-o /dev/stdout writes to the pipe", {"retime", "{dir}/a.mev", "--speed", "2", "-o", "/dev/stdout"},
     Output::Pipe, 0, kFast, ""},
    {"-o /dev/stdout writes text to the pipe", {"export", "{dir}/a.mev", "--format", "text", "-o", "/dev/stdout"},
     Output::Pipe, 0, kCleanText, ""},
    {"- reads a pipe", {"info", "-"}, Output::Pipe, 0,
     "standard input: 1 script\nscript 1\n  events         3\n  duration       90 ms\n  moves          1\n"
     "  left clicks    1\n  right clicks   0\n  bounding box   x 10 to 10, y 20 to 20\n"
     "  longest pause  50 ms, before event 2\nstandard input: no findings\n",
     "", kClean},
    {"import reads a pipe", {"import", "-", "--format", "text"}, Output::Pipe, 0, kClean, "", kCleanText},
    {"a device as -o is refused, not replaced", {"export", "{dir}/a.mev", "--format", "text", "-o", "/dev/null"},
     Output::Pipe, 2, "",
     "mevtool export: /dev/null: cannot write: not a regular file (a device or a pipe, which the new file would "
     "replace); for standard output give -o - or leave -o out\n"},
};

// A failure names the case, not its bytes.
void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class Processes : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(Processes, EndAsAShellExpects) {
    const ProcessCase& c = GetParam();
    TempFolder folder;
    WriteFileText(folder / "a.mev", kClean);
    // Far more than a pipe holds, so the writer meets the closed end.
    std::string longMev = AsText(LittleEndianWords({1, 100000}));
    for (std::uint32_t i = 0; i < 100000; ++i) longMev += AsText(LittleEndianWords({i, i % 1000, i % 700, 0}));
    WriteFileText(folder / "long.mev", longMev);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(InFolder(argument, folder));

    const ProcessRun run = RunProcess(arguments, c.output, c.in, folder / "stderr");

    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Table, Processes, ::testing::ValuesIn(kProcessCases), NameFromDescription());

}  // namespace
