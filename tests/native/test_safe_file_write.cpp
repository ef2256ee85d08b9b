/*
 * Runs WriteFileSafely on real files in a temporary folder, once for each way a write can end:
 * success, a writer that reports failure, a writer that throws, and a target that must be refused.
 * The caller hands over a path, a writer that fills a ByteSink, and a string that receives the
 * reason for a failure. After the call the tests read the target back and list the folder, so that
 * both a damaged target and a leftover temporary file are noticed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ToolTestFiles.h"
#include "mevtool/system/SafeFileWrite.h"

namespace {

// Passes on the result of Write, so a sink that fails makes the writer lambda report failure too.
bool WriteText(ByteSink& sink, const std::string& text) {
    return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(WriteFileSafely, CreatesAFileAndReplacesOneKeepingItsPermissions) {
    TempFolder folder;
    // The name holds a non-ASCII letter as the UTF-8 bytes C3 A4; the second hex escape ends at
    // the m, which is no hex digit.
    const std::string path = folder / "n\xC3\xA4me.txt";
    std::string reason;
    ASSERT_TRUE(WriteFileSafely(path, [](ByteSink& sink) { return WriteText(sink, "first"); }, reason)) << reason;
    EXPECT_EQ(ReadFileText(path), "first");

    // Under the usual umask of 022 a newly created file gets 0644, so 0640 shows whether the old
    // mode was carried over to the replacement.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileSafely(path, [](ByteSink& sink) { return WriteText(sink, "second, longer"); }, reason));
    EXPECT_EQ(ReadFileText(path), "second, longer");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"n\xC3\xA4me.txt"});
}

// A writer that fails part-way, as a full disk would, after some bytes went out.
TEST(WriteFileSafely, AFailedWriteLeavesTheEarlierFileAndNoTemporary) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    WriteFileText(path, "earlier");
    std::string reason;
    // The left side of && runs first, so the bytes reach the sink before the writer answers false.
    EXPECT_FALSE(WriteFileSafely(path, [](ByteSink& sink) { return WriteText(sink, "partial") && false; }, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadFileText(path), "earlier");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"out.txt"});
}

TEST(WriteFileSafely, AnExceptionFromTheWriterLeavesTheEarlierFileAndNoTemporary) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    WriteFileText(path, "earlier");
    std::string reason;
    // The lambda has no return statement, so its bool result has to be spelled out; it would be
    // deduced as void otherwise.
    EXPECT_THROW(WriteFileSafely(path,
                                 [](ByteSink& sink) -> bool {
                                     WriteText(sink, "partial");
                                     throw std::runtime_error("stop");
                                 },
                                 reason),
                 std::runtime_error);
    EXPECT_EQ(ReadFileText(path), "earlier");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"out.txt"});
}

TEST(WriteFileSafely, RefusesAReadOnlyFileAFolderAndAPipe) {
    TempFolder folder;
    const std::string path = folder / "locked.txt";
    WriteFileText(path, "kept");
    // The folder itself stays writable, so the system would still allow a rename over this file;
    // the refusal has to come from looking at the file's own mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::string reason;
    EXPECT_FALSE(WriteFileSafely(path, [](ByteSink& sink) { return WriteText(sink, "new"); }, reason));
    EXPECT_EQ(reason, "the file is read-only");
    EXPECT_EQ(ReadFileText(path), "kept");
    EXPECT_FALSE(WriteFileSafely(folder.Path(), [](ByteSink& sink) { return WriteText(sink, "new"); }, reason));
    EXPECT_EQ(reason, "Is a directory");
    // Not replaced by a file: a device such as /dev/full would be, for a user allowed to.
    const std::string pipe = folder / "pipe";
    // Nobody reads this pipe, so a plain blocking open for writing would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    EXPECT_FALSE(WriteFileSafely(pipe, [](ByteSink& sink) { return WriteText(sink, "new"); }, reason));
    EXPECT_EQ(reason, "not a regular file");
    struct stat status {};
    // lstat looks at the entry itself and follows no link, so this proves the pipe is still in
    // place.
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"locked.txt", "pipe"}));
}

}  // namespace
