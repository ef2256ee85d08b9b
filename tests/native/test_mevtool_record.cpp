// mevtool record's own part, with a session that hands over a fixed recording: the target's
// checks before anything is recorded, what is written for each way of ending, --append,
// standard output and --delay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTestFiles.h"
#include "mevtool/MevTool.h"
#include "mevtool/record/RecordSession.h"
#include "model/MouseEvent.h"

namespace {

// Script for one fake session: the events it delivers, how it ends and the reason it gives. The
// test keeps the object and the session only refers to it, so a test can read openings once the
// run is over.
struct FakeRecording {
    std::vector<MouseEvent> events;
    RecordEnd end = RecordEnd::Escape;
    std::string reason;
    // Raised each time the tool opens a session. A count still at 0 after a refusal proves that
    // the target was checked before any recording could start.
    int openings = 0;
};

// Stands in for a real session by holding a reference to the test's recording, which therefore has
// to outlive the run of the tool.
class FakeRecordSession : public RecordSession {
public:
    explicit FakeRecordSession(const FakeRecording& recording) : m_recording(recording) {}
    // Hands over every event before it returns the end, so even an end by signal or trouble comes
    // after a full set of events that the tool is expected to keep.
    RecordEnd Record(const std::function<void(const MouseEvent&)>& sink) override {
        for (const MouseEvent& event : m_recording.events) sink(event);
        return m_recording.end;
    }
    std::string TroubleReason() const override { return m_recording.reason; }
    // Nothing to stop: Record never waits, it returns as soon as its events are handed over.
    void RequestStop() override {}

private:
    const FakeRecording& m_recording;
};

// Runs the tool as `mevtool record <arguments>` with both output streams captured. The recording
// is taken by reference, not by value, because the opener counts its calls in the caller's object.
ToolRun RunRecord(const std::vector<std::string>& arguments, FakeRecording& recording, bool outIsTerminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    // The members are filled by position, so a change to their order in StandardStreams has to be
    // followed here and in the last test. The session opener is set by name just below.
    StandardStreams streams{nullptr, out, err, outIsTerminal, nullptr, nullptr, false, nullptr, nullptr};
    streams.openRecordSession = [&recording]() -> std::unique_ptr<RecordSession> {
        ++recording.openings;
        return std::make_unique<FakeRecordSession>(recording);
    };
    std::vector<std::string> line{"record"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    const int status = RunMevTool(line, streams);
    return {status, out.str(), err.str()};
}

// Lowest byte first whatever the machine's own byte order: 258 gives 02 01 00 00.
std::string Word(std::uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes;
}

// A script's bytes: its count, then time, x, y and action of each event.
std::string ScriptBytes(const std::vector<std::vector<std::int32_t>>& events) {
    std::string bytes = Word(static_cast<std::uint32_t>(events.size()));
    for (const auto& event : events) {
        // The cast to unsigned keeps the two's complement bits, so a negative field is written as
        // is: -5 becomes FB FF FF FF.
        for (const std::int32_t field : event) bytes += Word(static_cast<std::uint32_t>(field));
    }
    return bytes;
}

// Each event is time, x, y and action. The negative x and the different actions show that fields
// pass through with sign and value intact.
const std::vector<MouseEvent> kRecorded = {
    {120, 10, 20, 0}, {135, -5, 1080, 0}, {140, -5, 1080, 2}, {260, -5, 1080, 4}, {900, 640, 480, 8}, {901, 640, 480, 16}};
// Written out a second time instead of being computed from kRecorded, so both have to be edited
// together. Six events make 4 + 6 * 16 = 100 bytes.
const std::string kRecordedBytes = ScriptBytes(
    {{120, 10, 20, 0}, {135, -5, 1080, 0}, {140, -5, 1080, 2}, {260, -5, 1080, 4}, {900, 640, 480, 8}, {901, 640, 480, 16}});

struct EndingCase {
    const char* name;
    RecordEnd end;
    int status;
    const char* message;
};

TEST(MevtoolRecord, EveryWayOfEndingWritesWhatWasRecordedWithItsStatus) {
    const EndingCase cases[] = {
        {"Esc", RecordEnd::Escape, 0, ""},
        {"signal", RecordEnd::Signal, 1, "stopped by a signal"},
        {"trouble", RecordEnd::Trouble, 2, "the connection to display :9 was lost"},
    };
    for (const EndingCase& ending : cases) {
        TempFolder folder;
        // The reason is present in every row, although only the trouble row expects to find it in
        // the error text.
        FakeRecording recording{kRecorded, ending.end, "the connection to display :9 was lost", 0};
        const ToolRun run = RunRecord({folder / "rec.mev"}, recording);
        EXPECT_EQ(run.status, ending.status) << ending.name << ": " << run.err;
        // A list file is its number of scripts followed by the scripts, so a new file with one
        // recording starts with Word(1).
        EXPECT_EQ(ReadFileText(folder / "rec.mev").value_or("(none)"), Word(1) + kRecordedBytes) << ending.name;
        EXPECT_NE(run.err.find(ending.message), std::string::npos) << ending.name << ": " << run.err;
        // A substring search cannot prove silence, so the normal end is also checked for printing
        // no error text at all.
        if (ending.end == RecordEnd::Escape) {
            EXPECT_EQ(run.err, "") << ending.name;
        }
        // Only the target may remain; a working file left beside it would show up as a second
        // name.
        EXPECT_EQ(folder.Names(), std::set<std::string>{"rec.mev"}) << ending.name;
    }
}

TEST(MevtoolRecord, AppendKeepsTheScriptsBeforeItByteForByteAndAddsTheRecordingLast) {
    TempFolder folder;
    // Three scripts that a careless rewrite could alter: a plain one, an empty one, and one with a
    // negative time, both ends of the 32-bit range and the action 99. The lowest value is a
    // subtraction because 2147483648 does not fit an int.
    const std::string earlier = ScriptBytes({{0, 1, 2, 0}, {7, 3, 4, 2}}) + ScriptBytes({}) +
                                ScriptBytes({{-3, 2147483647, -2147483647 - 1, 99}});
    WriteFileText(folder / "list.mev", Word(3) + earlier);
    FakeRecording recording{kRecorded, RecordEnd::Escape, "", 0};
    const ToolRun run = RunRecord({folder / "list.mev", "--append"}, recording);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the leading count changes, from 3 to 4; the bytes after it stay where they were.
    EXPECT_EQ(ReadFileText(folder / "list.mev").value_or("(none)"), Word(4) + earlier + kRecordedBytes);
}

TEST(MevtoolRecord, StandardOutputTakesTheListWhenItIsNoTerminal) {
    // Ending by a signal shows that the status of 1 does not keep the list from being written in
    // full.
    FakeRecording recording{kRecorded, RecordEnd::Signal, "", 0};
    const ToolRun run = RunRecord({"-"}, recording);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, Word(1) + kRecordedBytes);
}

TEST(MevtoolRecord, DelayKeepsOnlyWhatComesAfterItTimedFromItsEnd) {
    TempFolder folder;
    // A delay of 2 seconds ends at 2000 ms. The event at 1999 is dropped, the one at exactly 2000
    // is kept as time 0, and 2750 becomes 750.
    FakeRecording recording{{{10, 1, 1, 0}, {1999, 2, 2, 2}, {2000, 3, 3, 4}, {2750, 4, 4, 0}}, RecordEnd::Escape, "", 0};
    const ToolRun run = RunRecord({folder / "rec.mev", "--delay", "2"}, recording);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileText(folder / "rec.mev").value_or("(none)"),
              Word(1) + ScriptBytes({{0, 3, 3, 4}, {750, 4, 4, 0}}));
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
    bool outIsTerminal;
};

TEST(MevtoolRecord, TargetThatCannotBeKeptIsRefusedBeforeAnythingIsRecorded) {
    TempFolder folder;
    mkdir((folder / "folder").c_str(), 0755);
    WriteFileText(folder / "read-only.mev", Word(0));
    chmod((folder / "read-only.mev").c_str(), 0444);
    WriteFileText(folder / "notes.txt", "a plain text file, not a list of scripts\n");
    // 4 bytes of count, 20 for the script with one event and 4 for the empty one make 28. Cutting
    // 2 leaves the last script's count incomplete, while adding "xy" leaves 2 bytes after a whole
    // list.
    const std::string complete = Word(2) + ScriptBytes({{0, 1, 2, 0}}) + ScriptBytes({});
    WriteFileText(folder / "cut.mev", complete.substr(0, complete.size() - 2));
    WriteFileText(folder / "trailing.mev", complete + "xy");
    const RefusalCase cases[] = {
        {"a folder", {folder / "folder"}, "Is a directory", false},
        {"a missing folder", {folder / "none/rec.mev"}, "No such file or directory", false},
        {"a read-only file", {folder / "read-only.mev"}, "read-only", false},
        {"a device", {"/dev/null"}, "not a regular file", false},
        {"append to text", {folder / "notes.txt", "--append"}, "not a .mev file", false},
        {"append to a cut list", {folder / "cut.mev", "--append"}, "not a complete .mev list", false},
        {"append before trailing bytes", {folder / "trailing.mev", "--append"}, "2 bytes follow its last script", false},
        {"append to a missing file", {folder / "missing.mev", "--append"}, "missing.mev", false},
        {"append to standard output", {"-", "--append"}, "standard output", false},
        {"standard output at a terminal", {"-"}, "terminal", true},
        {"an empty name", {""}, "give a file name", false},
    };
    // Taken after the set-up, so a file created by a refused run, such as missing.mev, makes the
    // comparison at the end fail.
    const std::set<std::string> before = folder.Names();
    for (const RefusalCase& refusal : cases) {
        FakeRecording recording{kRecorded, RecordEnd::Escape, "", 0};
        const ToolRun run = RunRecord(refusal.arguments, recording, refusal.outIsTerminal);
        EXPECT_EQ(run.status, 2) << refusal.name;
        EXPECT_EQ(recording.openings, 0) << refusal.name;
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << refusal.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << refusal.name;
    }
    EXPECT_EQ(folder.Names(), before);
    EXPECT_EQ(ReadFileText(folder / "cut.mev"), complete.substr(0, complete.size() - 2));
    EXPECT_EQ(ReadFileText(folder / "trailing.mev"), complete + "xy");
    EXPECT_EQ(ReadFileText(folder / "read-only.mev"), Word(0));
}

TEST(MevtoolRecord, BuildThatCannotRecordSaysSoAndLeavesTheTarget) {
    TempFolder folder;
    WriteFileText(folder / "rec.mev", "kept");
    std::ostringstream out;
    std::ostringstream err;
    // Same streams as in RunRecord, but no session opener is set afterwards; that is what marks a
    // build without recording.
    StandardStreams streams{nullptr, out, err, false, nullptr, nullptr, false, nullptr, nullptr};
    EXPECT_EQ(RunMevTool({"record", folder / "rec.mev"}, streams), 2);
    EXPECT_NE(err.str().find("cannot record"), std::string::npos) << err.str();
    // The old content must survive, so the tool may not empty the target before it knows that it
    // can record.
    EXPECT_EQ(ReadFileText(folder / "rec.mev"), "kept");
}

}  // namespace
