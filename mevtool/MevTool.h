#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Why a write to standard output failed, as the entry point saw it.
struct OutputFailure {
    // The reader of a pipe has gone (`| head`): the program ends quietly.
    bool readerGone = false;
    // The system's words, for the message.
    std::string reason;
};

class PlaySession;
// Opens the system's side of `mevtool play`; see PlaySession.h.
using PlaySessionOpener = std::function<std::unique_ptr<PlaySession>()>;

class RecordSession;
// Opens the system's side of `mevtool record`; see RecordSession.h.
using RecordSessionOpener = std::function<std::unique_ptr<RecordSession>()>;

// The program's standard streams, from its entry point or a test, and what else the system
// lends the verbs.
struct StandardStreams {
    std::FILE* in = nullptr;  // read in binary for "-"; nullptr when there is none
    std::ostream& out;
    std::ostream& err;
    // A .mev is never written to a terminal, where it would only garble the screen.
    bool outIsTerminal = false;
    // True when a path names the same file as standard output (/dev/stdout, /proc/self/fd/1),
    // which is written as the stream itself rather than replaced by a new file.
    std::function<bool(const std::string& path)> namesOut;
    // Asked once `out` has failed; without it the reason is not known.
    std::function<OutputFailure()> outFailure;
    // A play's progress line is shown only to a person.
    bool errIsTerminal = false;
    // Empty where this build cannot play.
    PlaySessionOpener openPlaySession;
    // Empty where this build cannot record.
    RecordSessionOpener openRecordSession;
};

// Runs one mevtool command line. `utf8Args` are the arguments after the program name, in
// UTF-8 on every system. The result goes to standard output, messages to standard error.
// Returns the exit status: 0 done, 1 when check found something, 2 for bad usage,
// unreadable or malformed input or a failed write.
int RunMevTool(const std::vector<std::string>& utf8Args, StandardStreams& streams);

// The same with no standard input and an output that is not a terminal.
int RunMevTool(const std::vector<std::string>& utf8Args, std::ostream& out, std::ostream& err);
