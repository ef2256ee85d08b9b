#include <windows.h>
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/SafeFileWrite.h"
#include "framework/UniqueOwner.h"
#include "framework/WinApp.h"
#include "model/MevFormat.h"
#include "model/ScriptFiles.h"
#include "tests/windows/DialogTestSupport.h"
#include "tests/windows/FileDialogDriver.h"
#include "ui/PelagonDlg.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// Found by argument-dependent lookup, so it stands beside the type rather than in the tests'
// namespace.
void PrintTo(SafeWriteFailure::Step step, std::ostream* os) {
    switch (step) {
    case SafeWriteFailure::Step::None: *os << "None"; return;
    case SafeWriteFailure::Step::TargetIsFolder: *os << "TargetIsFolder"; return;
    case SafeWriteFailure::Step::TargetIsReadOnly: *os << "TargetIsReadOnly"; return;
    case SafeWriteFailure::Step::TargetIsNotARegularFile: *os << "TargetIsNotARegularFile"; return;
    case SafeWriteFailure::Step::CreateNewFile: *os << "CreateNewFile"; return;
    case SafeWriteFailure::Step::Write: *os << "Write"; return;
    case SafeWriteFailure::Step::Finish: *os << "Finish"; return;
    case SafeWriteFailure::Step::Rename: *os << "Rename"; return;
    }
    *os << "step " << static_cast<int>(step);
}

namespace {

// Records every message box instead of showing it, so nothing waits for a click.
std::vector<std::wstring> g_messages;
// Grows in step with g_messages. Tests that loop over cases clear g_messages alone, so entries of
// the two lists correspond only where neither was cleared separately.
std::vector<UINT> g_messageStyles;

// Answers IDOK at once, as if the user had clicked OK. The owner window and the caption are not
// kept.
int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR, UINT style) {
    g_messages.push_back(text);
    g_messageStyles.push_back(style);
    return IDOK;
}

// After the two counts, each row is one event as time, x, y and action: 0x64 is 100, 0xC8 is 200
// and 0x0F is 15. The size is 8 bytes of counts plus 2 events of 16 bytes, which makes 40.
const Bytes kMoveAndLeftPressBytes = {
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // one script of two events
    0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0F, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
};

// The same content as the bytes above, in memory. Tests compare the two in both directions, so
// they must be changed together.
const ScriptList kMoveAndLeftPressList = {{{0, 100, 200, MouseAction::Move}, {15, 100, 200, MouseAction::LeftDown}}};

// Builds predictable events whose coordinates depend on the marker, so scripts with different
// markers can be told apart. ScriptOf(1, 2) gives {0, 1, -1, 0} and {7, 2, -2, 2}; the actions run
// through 0, 2, 4, 6, 8 and start again.
MouseScript ScriptOf(int marker, int events) {
    MouseScript script;
    for (int i = 0; i < events; ++i) script.push_back(MouseEvent{i * 7, marker + i, -marker - i, (i % 5) * 2});
    return script;
}

// Several scripts whose file spans more than one 4096-byte block, with negative
// coordinates, an empty script and actions outside the five the recorder makes.
ScriptList LargeList() {
    // The list holds 753 events, so its file has 4 + 4 * 4 + 753 * 16 = 12068 bytes: two full
    // blocks of 4096 and a partial third. The write failure tests need it to stay longer than
    // their largest limit, 8192.
    ScriptList scripts = {ScriptOf(1, 300), {}, ScriptOf(-50000, 450), ScriptOf(9, 3)};
    scripts[3][1].action = 77;
    // A negative time has to survive as well; it stands in the file as four bytes of 0xFF.
    scripts[3][2].time = -1;
    return scripts;
}

// The file a list must give, spelled out here rather than by the program's writer: the
// script count, then per script its event count and four words per event, each word
// little-endian.
Bytes MevBytesOf(const ScriptList& scripts) {
    Bytes bytes;
    // The shift takes the values 0, 8, 16 and 24, and the cast keeps the lowest byte each time, so
    // 200 becomes C8 00 00 00. Negative values are converted to unsigned by the callers first.
    auto word = [&bytes](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    word(static_cast<std::uint32_t>(scripts.size()));
    for (const MouseScript& script : scripts) {
        word(static_cast<std::uint32_t>(script.size()));
        for (const MouseEvent& event : script) {
            word(static_cast<std::uint32_t>(event.time));
            word(static_cast<std::uint32_t>(event.x));
            word(static_cast<std::uint32_t>(event.y));
            word(static_cast<std::uint32_t>(event.action));
        }
    }
    return bytes;
}

std::optional<Bytes> ReadFileBytes(const std::wstring& path) {
    const UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    Bytes bytes;
    std::uint8_t block[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), block, sizeof block, &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    const UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file) << "cannot create the test file";
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

// The names in `folder`, sorted, without "." and "..".
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be searched gives the same empty result as a folder without entries.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered an entry, so the body has to run once before the next
    // one is asked for.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The order of a search depends on the file system; sorting makes the exact comparisons in the
    // tests repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Works depth first, since RemoveDirectoryW takes only an empty folder. The attributes are reset
// before deletion because Windows refuses to delete a read-only file, while the value read earlier
// still tells a folder from a file. A path that does not exist is left alone, which is the normal
// case when SetUp calls this.
void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring& name : FolderEntries(path)) RemoveTree(path + L"\\" + name);
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::DeleteFileW(path.c_str());
    }
}

// What a write may meet at its path besides a plain file or nothing.
enum class Target { Folder, ReadOnlyFile, DeviceByName, Pipe };

// An empty folder of its own for each test, removed afterwards; the message boxes are
// recorded instead of shown.
class ScriptFilesTest : public ::testing::Test {
protected:
    // The folder name joins the process id with the suite and test names, so neither two tests nor
    // two simultaneous runs share a folder.
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterized tests contain slashes, as in "Lists/SaveLoadRoundTrip", which
        // Windows would take as folder separators.
        std::replace(name.begin(), name.end(), '/', '-');
        folder = std::wstring(temp) + L"pelagon-files-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::wstring(name.begin(), name.end());
        // A run that ended before its TearDown can leave a folder of the same name once the
        // process id is reused, and CreateDirectoryW would fail on it.
        RemoveTree(folder);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        g_messages.clear();
        g_messageStyles.clear();
        g_showMessageBox = &RecordMessageBox;
    }

    void TearDown() override {
        g_showMessageBox = &::MessageBoxW;
        pipe.reset();
        RemoveTree(folder);
    }

    std::wstring PathIn(const std::wstring& name) const { return folder + L"\\" + name; }

    // Makes `target` for this test and gives its path; a pipe's server end stays open until the
    // test ends.
    std::wstring MakeTarget(Target target) {
        switch (target) {
        case Target::Folder:
            EXPECT_TRUE(::CreateDirectoryW(PathIn(L"a folder.mev").c_str(), nullptr));
            return PathIn(L"a folder.mev");
        case Target::ReadOnlyFile:
            WriteFileBytes(PathIn(L"kept.mev"), kMoveAndLeftPressBytes);
            EXPECT_TRUE(::SetFileAttributesW(PathIn(L"kept.mev").c_str(), FILE_ATTRIBUTE_READONLY));
            return PathIn(L"kept.mev");
        case Target::DeviceByName:
            // Windows and Wine take NUL in any folder for the device.
            return PathIn(L"NUL");
        case Target::Pipe: {
            const std::wstring name = L"\\\\.\\pipe\\" + folder.substr(folder.find_last_of(L'\\') + 1);
            pipe.reset(
                ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
            EXPECT_TRUE(pipe);
            return name;
        }
        }
        return std::wstring();
    }

    std::wstring folder;
    UniqueFileHandle pipe;
};

// Passes the first `limit` bytes on to the file, then fails as a full disk would.
class FailAfterBytes : public ByteSink {
public:
    explicit FailAfterBytes(std::size_t limit) : m_limit(limit) {}

    // Lets through the part of a write that still fits under the limit, then reports failure. With
    // a limit of 6000 and writes of 4096 bytes, the first passes whole; the second passes 1904
    // bytes and returns false. With a limit of 0 the inner sink is not called at all.
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // passed never exceeds m_limit, because it grows by at most this difference; the unsigned
        // subtraction therefore cannot wrap round.
        const std::size_t allowed = std::min(size, m_limit - passed);
        if (allowed > 0 && !inner->Write(data, allowed)) return false;
        passed += allowed;
        if (allowed == size) return true;
        // The folder is listed in the middle of the save, before the failure is reported back,
        // since the unfinished file is due to be gone once SaveScripts returns. Later failures do
        // not overwrite a listing that found something.
        if (entriesAtFailure.empty()) entriesAtFailure = FolderEntries(folderToWatch);
        return false;
    }

    // Not owned. It has to be set before the first write that lets bytes through, which the tests
    // do in the callback they hand to SaveScripts.
    ByteSink* inner = nullptr;
    std::wstring folderToWatch;
    std::size_t passed = 0;
    std::vector<std::wstring> entriesAtFailure;

private:
    std::size_t m_limit;
};

// ---------------------------------------------------------------------------------------
// Saving and loading through real files

struct RoundTripCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // characters that gtest allows there, which excludes spaces and hyphens.
    const char* name;
    ScriptList scripts;
};

class SaveLoadRoundTrip : public ScriptFilesTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SaveLoadRoundTrip, SavedFileHoldsExactlyTheFormatAndLoadsBackEqual) {
    const ScriptList& scripts = GetParam().scripts;
    const std::wstring path = PathIn(L"scripts.mev");

    ASSERT_TRUE(SaveScripts(scripts, path));
    EXPECT_EQ(ReadFileBytes(path), MevBytesOf(scripts));
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"scripts.mev")) << "a temporary file was left behind";

    // The list starts with unrelated scripts, so the equality below shows that loading replaces
    // the content rather than adding to it.
    ScriptList loaded = {ScriptOf(99, 2), ScriptOf(98, 1)};
    ASSERT_TRUE(LoadScripts(loaded, path));
    EXPECT_EQ(loaded, scripts);

    // Saving what was loaded gives the same bytes again.
    const std::wstring again = PathIn(L"again.mev");
    ASSERT_TRUE(SaveScripts(loaded, again));
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
    EXPECT_THAT(g_messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lists, SaveLoadRoundTrip,
                         ::testing::Values(RoundTripCase{"EmptyList", {}},
                                           RoundTripCase{"OneScriptOfTwoEvents", kMoveAndLeftPressList},
                                           RoundTripCase{"SeveralBlocksWithOddValues", LargeList()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFilesTest, SaveWritesAMoveAndALeftPressAsFortyBytesAndTheEmptyListAsFourZeroBytes) {
    ASSERT_TRUE(SaveScripts(kMoveAndLeftPressList, PathIn(L"example.mev")));
    EXPECT_EQ(ReadFileBytes(PathIn(L"example.mev")), kMoveAndLeftPressBytes);

    ASSERT_TRUE(SaveScripts({}, PathIn(L"empty.mev")));
    EXPECT_EQ(ReadFileBytes(PathIn(L"empty.mev")), Bytes({0, 0, 0, 0}));
}

TEST_F(ScriptFilesTest, NonAsciiFolderAndFileNamesWork) {
    // The path mixes Latin, Cyrillic, Japanese and Greek letters, which a detour through a usual
    // ANSI code page would lose. The escapes keep the literals independent of the encoding the
    // compiler assumes for the source.
    const std::wstring subfolder = PathIn(L"Skripte \u00e4\u00f6\u00fc \u0416\u0443\u043a \u65e5\u672c");
    ASSERT_TRUE(::CreateDirectoryW(subfolder.c_str(), nullptr));
    const std::wstring name = L"Maus \u00df\u20ac \u03a9.mev";
    const std::wstring path = subfolder + L"\\" + name;

    ASSERT_TRUE(SaveScripts(LargeList(), path));
    EXPECT_THAT(FolderEntries(subfolder), ElementsAre(name));
    EXPECT_EQ(ReadFileBytes(path), MevBytesOf(LargeList()));

    ScriptList loaded;
    ASSERT_TRUE(LoadScripts(loaded, path));
    EXPECT_EQ(loaded, LargeList());
    EXPECT_THAT(g_messages, IsEmpty());
}

TEST_F(ScriptFilesTest, SavingOverAnExistingFileReplacesAllOfIt) {
    const std::wstring path = PathIn(L"existing.mev");
    WriteFileBytes(path, MevBytesOf(LargeList()));  // longer than what replaces it

    ASSERT_TRUE(SaveScripts(kMoveAndLeftPressList, path));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"existing.mev"));
    EXPECT_THAT(g_messages, IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Save failures lose nothing

TEST_F(ScriptFilesTest, SaveIntoAFolderThatCannotBeWrittenShowsWhyAndCreatesNothing) {
    // The second path below uses this file as though it were a folder, while the first names a
    // folder that does not exist.
    WriteFileBytes(PathIn(L"plain.txt"), {1, 2, 3});
    // Both fail as a path that cannot be reached.
    const wchar_t* const relativePaths[] = {L"missing folder\\scripts.mev", L"plain.txt\\scripts.mev"};
    for (const wchar_t* relativePath : relativePaths) {
        SCOPED_TRACE(::testing::Message() << relativePath);
        // SetUp clears the messages once per test, not once per round, so each round has to start
        // with an empty list itself.
        g_messages.clear();
        const std::wstring path = PathIn(relativePath);

        EXPECT_FALSE(SaveScripts(kMoveAndLeftPressList, path));
        EXPECT_THAT(g_messages, ElementsAre(L"All or part of the path " + path + L" is not valid."));
        EXPECT_NE(g_messages.at(0).find(path), std::wstring::npos);
        EXPECT_THAT(FolderEntries(folder), ElementsAre(L"plain.txt"));
        EXPECT_EQ(ReadFileBytes(PathIn(L"plain.txt")), Bytes({1, 2, 3}));
    }
}

TEST_F(ScriptFilesTest, SaveOverAReadOnlyFileShowsAccessDeniedAndKeepsTheFile) {
    const std::wstring path = PathIn(L"kept.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    // The clean-up can still delete the file, because RemoveTree resets the attributes first.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(SaveScripts(LargeList(), path));
    EXPECT_THAT(g_messages, ElementsAre(L"Access to " + path + L" was denied."));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"kept.mev"));
    // The attribute must survive too: a save that lifted it and then failed would pass the checks
    // above but not this one.
    EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

struct NotAFileCase {
    const char* name;
    Target target;
    std::vector<std::wstring> entriesAfter;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class SaveOntoNotAFile : public ScriptFilesTest, public ::testing::WithParamInterface<NotAFileCase> {};

// A folder gets what the rename over it would answer; a device would take the data and a pipe
// the rename would replace.
TEST_P(SaveOntoNotAFile, ShowsAccessDeniedAndCreatesNothing) {
    const std::wstring path = MakeTarget(GetParam().target);
    EXPECT_FALSE(SaveScripts(LargeList(), path));
    EXPECT_THAT(g_messages, ElementsAre(L"Access to " + path + L" was denied."));
    EXPECT_EQ(FolderEntries(folder), GetParam().entriesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveOntoNotAFile,
    ::testing::Values(NotAFileCase{"Folder", Target::Folder, {L"a folder.mev"}},
                      NotAFileCase{"DeviceByName", Target::DeviceByName, {}},
                      NotAFileCase{"Pipe", Target::Pipe, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFilesTest, SaveOverAFileHeldOpenWithoutSharingShowsWhyAndKeepsTheFile) {
    const std::wstring path = PathIn(L"held.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    UniqueFileHandle holder(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    const bool saved = SaveScripts(LargeList(), path);
    const std::vector<std::wstring> entriesWhileHeld = FolderEntries(folder);
    holder.reset();

    EXPECT_FALSE(saved);
    // Windows and Wine differ in which of the two causes a rename onto an open file gets.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_THAT(g_messages[0], ::testing::AnyOf(L"Access to " + path + L" was denied.",
                                                L"Encountered a sharing violation while accessing " + path + L"."));
    EXPECT_THAT(entriesWhileHeld, ElementsAre(L"held.mev"));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
}

class SaveWriteFailure : public ScriptFilesTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SaveWriteFailure, FailureAfterSomeBytesLeavesTheEarlierFileAndNoTemporaryFile) {
    const std::size_t limit = GetParam();
    const std::wstring path = PathIn(L"earlier.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    const ScriptList scripts = LargeList();
    // Guards the test itself: with a list no longer than the limit the write would succeed and
    // nothing would be tested. The largest limit is 8192 and the list takes 12068 bytes.
    ASSERT_GT(MevBytesOf(scripts).size(), limit) << "the list must be longer than what gets through";

    FailAfterBytes failing(limit);
    failing.folderToWatch = folder;
    // The callback receives the sink of the file being written and returns the sink that the
    // writer is to use. Putting the failing sink in between lets the first bytes reach a real file
    // on disk.
    const bool saved = SaveScripts(scripts, path, [&](ByteSink& fileSink) -> ByteSink& {
        failing.inner = &fileSink;
        return failing;
    });

    EXPECT_FALSE(saved);
    // Shows that the save got as far as the limit, so it was the planned failure that ended it and
    // not an earlier one.
    EXPECT_EQ(failing.passed, limit);
    // The new data went to a file of its own, which is gone again.
    EXPECT_EQ(failing.entriesAtFailure.size(), 2u);
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"earlier.mev"));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    EXPECT_THAT(g_messages, IsEmpty()) << "a write failure has no description of its own";
}

// 0 fails at the first byte and 6000 in the middle of a 4096-byte block, while 4096 and 8192 fail
// exactly at the end of the first and second blocks.
INSTANTIATE_TEST_SUITE_P(BytesBeforeTheFailure, SaveWriteFailure, ::testing::Values(0u, 4096u, 6000u, 8192u));

TEST_F(ScriptFilesTest, WriteFailureOnAFirstSaveLeavesNoFileAtAll) {
    FailAfterBytes failing(4096);
    failing.folderToWatch = folder;
    EXPECT_FALSE(SaveScripts(LargeList(), PathIn(L"new.mev"), [&](ByteSink& fileSink) -> ByteSink& {
        failing.inner = &fileSink;
        return failing;
    }));
    // The one entry is the unfinished file; in the test above there were two, because the earlier
    // file stood beside it.
    EXPECT_EQ(failing.entriesAtFailure.size(), 1u);
    EXPECT_THAT(FolderEntries(folder), IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Load failures

TEST_F(ScriptFilesTest, LoadOfAFileThatCannotBeOpenedShowsWhyAndKeepsTheList) {
    const std::wstring heldPath = PathIn(L"held.mev");
    WriteFileBytes(heldPath, kMoveAndLeftPressBytes);
    ASSERT_TRUE(::CreateDirectoryW(PathIn(L"a folder.mev").c_str(), nullptr));
    const UniqueFileHandle holder(::CreateFileW(heldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    struct Case {
        std::wstring path;
        std::wstring expectedMessage;
    };
    const Case cases[] = {
        {PathIn(L"missing.mev"), PathIn(L"missing.mev") + L" was not found."},
        {heldPath, L"Encountered a sharing violation while accessing " + heldPath + L"."},
        {PathIn(L"a folder.mev"), L"Access to " + PathIn(L"a folder.mev") + L" was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        g_messages.clear();
        ScriptList scripts = {ScriptOf(1, 2), ScriptOf(2, 3)};
        EXPECT_FALSE(LoadScripts(scripts, c.path));
        EXPECT_THAT(g_messages, ElementsAre(c.expectedMessage));
        EXPECT_EQ(scripts, ScriptList({ScriptOf(1, 2), ScriptOf(2, 3)}));
    }
}

struct TruncatedCase {
    const char* name;
    Bytes bytes;
    ScriptList expected;  // what the list holds after the failed load
};

class LoadTruncated : public ScriptFilesTest, public ::testing::WithParamInterface<TruncatedCase> {};

TEST_P(LoadTruncated, FailsWithoutMessageAndKeepsTheCompleteScripts) {
    const std::wstring path = PathIn(L"short.mev");
    WriteFileBytes(path, GetParam().bytes);
    // A list with one recognisable script, so the three outcomes can be told apart: kept, emptied,
    // or filled from the file.
    ScriptList scripts = {ScriptOf(5, 1)};

    EXPECT_FALSE(LoadScripts(scripts, path));
    EXPECT_EQ(scripts, GetParam().expected);
    EXPECT_THAT(g_messages, IsEmpty());
}

// Takes its argument by value, like the two helpers below, so it can alter and return its own copy
// while shared constants stay unchanged. The argument must not be empty.
Bytes WithoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

ScriptList AllButLast(ScriptList scripts) {
    scripts.pop_back();
    return scripts;
}

// Replaces the lowest byte of the script count, which is the whole count as long as the other
// three bytes are zero. The events stay as they were, so the count no longer matches them.
Bytes WithCount(std::uint8_t count, Bytes bytes) {
    bytes[0] = count;
    return bytes;
}

// The expected lists follow how far the reading gets. Without a complete count the list is
// untouched; once the count is read the old scripts are gone; after that each complete script
// stays and one that is cut short is dropped. LargeList without its last byte thus keeps its first
// three scripts, with 300, 0 and 450 events. A count of 3 with two scripts in the file keeps both,
// yet the load still fails.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTruncated,
    ::testing::Values(
        TruncatedCase{"ThreeBytesKeepTheList", {1, 0, 0}, {ScriptOf(5, 1)}},
        TruncatedCase{"CountOnlyEmptiesTheList", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        TruncatedCase{"LastEventMissingItsLastByte", WithoutLastByte(MevBytesOf(LargeList())),
                      AllButLast(LargeList())},
        TruncatedCase{"CountThreeWithTwoScripts", WithCount(3, MevBytesOf({ScriptOf(1, 400), ScriptOf(2, 2)})),
                      {ScriptOf(1, 400), ScriptOf(2, 2)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFilesTest, LoadIgnoresBytesAfterTheLastScript) {
    Bytes bytes = kMoveAndLeftPressBytes;
    // Five more bytes would be enough for another event count, but the file's script count of 1
    // has to stop the reader before them.
    bytes.insert(bytes.end(), {9, 9, 9, 9, 9});
    WriteFileBytes(PathIn(L"trailing.mev"), bytes);
    ScriptList scripts;
    EXPECT_TRUE(LoadScripts(scripts, PathIn(L"trailing.mev")));
    EXPECT_EQ(scripts, kMoveAndLeftPressList);
}

// ---------------------------------------------------------------------------------------
// The Save and Load commands, with the real file dialogs answered from a timer


void Click(CPelagonDlg& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::vector<std::wstring> Rows(CPelagonDlg& dlg) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < dlg.m_list.GetCount(); ++i) rows.push_back(dlg.m_list.GetText(i));
    return rows;
}

// The rows a list of this length must show, numbered from 1 by position: a count of 2 gives "Mouse
// Set 1" and "Mouse Set 2".
std::vector<std::wstring> RowsFor(std::size_t count) {
    std::vector<std::wstring> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(L"Mouse Set " + std::to_wstring(i + 1));
    return rows;
}

// Clicks `button` in a running main dialog whose file dialog gets `answer`.
FileDialogVisit ClickWithFileDialogAnswer(CPelagonDlg& dlg, int button, std::optional<std::wstring> answer) {
    // Has to exist before the click, which does not return while the dialog is open. The visit is
    // copied out before the driver is destroyed.
    FileDialogDriver driver(std::move(answer));
    Click(dlg, button);
    return driver.visit;
}

class FileCommandsTest : public ScriptFilesTest {
protected:
    // Runs `body` inside a new main dialog, with its list showing `scripts`, row
    // `selected` chosen and `current` as the current buffer.
    void WithDialog(const ScriptList& scripts, int selected, const MouseScript& current,
                    const std::function<void(CPelagonDlg&)>& body) {
        CPelagonDlg dlg;
        const AsMainWindow asMain(dlg);
        RunInsideMainDialog(dlg, [&](CPelagonDlg& d) {
            d.m_scripts = scripts;
            d.RefreshScriptList();
            d.m_list.SetCurSel(selected);
            d.m_current = current;
            body(d);
        });
    }
};

const UINT kMessageStyle = MB_OK | MB_ICONEXCLAMATION;

TEST_F(FileCommandsTest, SaveOffersTheDefaultNameAndWritesTheListToANewFile) {
    const std::wstring folderName = PathIn(L"Ablage \u00e9t\u00e9");
    ASSERT_TRUE(::CreateDirectoryW(folderName.c_str(), nullptr));
    // The current buffer differs from all scripts in the list, so the checks at the end would
    // notice a save that copied the selected row into it.
    WithDialog(LargeList(), 1, ScriptOf(3, 3), [&](CPelagonDlg& d) {
        // Typed without the extension: the dialog adds the default one.
        const FileDialogVisit visit = ClickWithFileDialogAnswer(d, IDC_SAVE, folderName + L"\\neu \u00fc");
        EXPECT_TRUE(visit.seen);
        EXPECT_EQ(visit.title, L"Save");
        EXPECT_EQ(visit.initialName, L"mouse_events.mev");
        EXPECT_THAT(visit.fileTypes, ElementsAre(L"mev Files (*.mev)"));
        EXPECT_FALSE(visit.stayedOpen);
        EXPECT_THAT(visit.strayWindows, IsEmpty());

        EXPECT_THAT(g_messages, ElementsAre(L"Mouse events saved successfully"));
        EXPECT_THAT(g_messageStyles, ElementsAre(kMessageStyle));
        EXPECT_EQ(ReadFileBytes(folderName + L"\\neu \u00fc.mev"), MevBytesOf(LargeList()));
        EXPECT_THAT(FolderEntries(folderName), ElementsAre(L"neu \u00fc.mev"));
        // Saving touches neither the list nor the current buffer.
        EXPECT_EQ(d.m_scripts, LargeList());
        EXPECT_EQ(Rows(d), RowsFor(LargeList().size()));
        EXPECT_EQ(d.m_list.GetCurSel(), 1);
        EXPECT_EQ(d.m_current, ScriptOf(3, 3));
    });
}

TEST_F(FileCommandsTest, SaveOntoAnExistingFileReplacesItWithoutAQuestion) {
    const std::wstring path = PathIn(L"mouse_events.mev");
    // The file starts with other, longer content, so the final comparison proves that it was
    // replaced completely.
    WriteFileBytes(path, MevBytesOf(LargeList()));
    WithDialog(kMoveAndLeftPressList, 0, {}, [&](CPelagonDlg& d) {
        const FileDialogVisit visit = ClickWithFileDialogAnswer(d, IDC_SAVE, path);
        // A question about overwriting would have been noted here as a stray window.
        EXPECT_THAT(visit.strayWindows, IsEmpty());
        EXPECT_FALSE(visit.stayedOpen);
        EXPECT_THAT(g_messages, ElementsAre(L"Mouse events saved successfully"));
        EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    });
}

TEST_F(FileCommandsTest, SaveThatCannotReplaceTheFileShowsTheDescriptionThenTheFailure) {
    const std::wstring path = PathIn(L"kept.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    UniqueFileHandle holder(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    WithDialog(LargeList(), 0, {}, [&](CPelagonDlg& d) {
        ClickWithFileDialogAnswer(d, IDC_SAVE, path);
        ASSERT_EQ(g_messages.size(), 2u);
        EXPECT_NE(g_messages[0].find(path), std::wstring::npos) << "the description names the chosen file";
        EXPECT_EQ(g_messages[1], L"Failed to save mouse events");
        EXPECT_THAT(g_messageStyles, ElementsAre(kMessageStyle, kMessageStyle));
    });
    holder.reset();
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"kept.mev"));
}

TEST_F(FileCommandsTest, CancellingEitherDialogChangesNothingAndShowsNothing) {
    WriteFileBytes(PathIn(L"other.mev"), kMoveAndLeftPressBytes);
    for (int button : {IDC_SAVE, IDC_LOAD}) {
        // The loop runs the same checks for both buttons, and this names the one at fault.
        SCOPED_TRACE(button == IDC_SAVE ? "Save" : "Load");
        g_messages.clear();
        WithDialog(LargeList(), 2, ScriptOf(4, 4), [&](CPelagonDlg& d) {
            const FileDialogVisit visit = ClickWithFileDialogAnswer(d, button, std::nullopt);
            EXPECT_TRUE(visit.seen);
            EXPECT_EQ(visit.title, button == IDC_SAVE ? L"Save" : L"Open");
            EXPECT_THAT(g_messages, IsEmpty());
            EXPECT_EQ(d.m_scripts, LargeList());
            EXPECT_EQ(Rows(d), RowsFor(LargeList().size()));
            EXPECT_EQ(d.m_list.GetCurSel(), 2);
            EXPECT_EQ(d.m_current, ScriptOf(4, 4));
        });
        EXPECT_THAT(FolderEntries(folder), ElementsAre(L"other.mev"));
        EXPECT_EQ(ReadFileBytes(PathIn(L"other.mev")), kMoveAndLeftPressBytes);
    }
}

struct LoadCommandCase {
    const char* name;
    std::optional<Bytes> fileBytes;  // nothing: the file is held open without sharing
    std::vector<std::wstring> expectedMessages;  // the description, if any, is checked apart
    // True when the file cannot be opened. The sharing violation text must then come before the
    // messages in expectedMessages; a file that merely ends too early gives no description.
    bool expectDescription;
    // Holds for failed loads as well, because the rows are expected to match whatever the list
    // contains afterwards.
    ScriptList expectedScripts;
};

// The markers 70 to 72 are used in none of the files loaded by this suite, so scripts that stayed
// cannot be mistaken for scripts that were read.
const ScriptList kBefore = {ScriptOf(70, 2), ScriptOf(71, 1)};
// Equal to neither script in kBefore, which tells an untouched buffer from one filled out of the
// first row.
const MouseScript kCurrentBefore = ScriptOf(72, 5);

class LoadCommand : public FileCommandsTest, public ::testing::WithParamInterface<LoadCommandCase> {};

TEST_P(LoadCommand, ReportsTheOutcomeThenShowsTheListWithTheFirstRowCurrent) {
    const LoadCommandCase& c = GetParam();
    const std::wstring path = PathIn(L"chosen.mev");
    WriteFileBytes(path, c.fileBytes.value_or(kMoveAndLeftPressBytes));
    UniqueFileHandle holder;
    if (!c.fileBytes) {
        holder.reset(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
    }
    WithDialog(kBefore, 1, kCurrentBefore, [&](CPelagonDlg& d) {
        const FileDialogVisit visit = ClickWithFileDialogAnswer(d, IDC_LOAD, path);
        EXPECT_EQ(visit.title, L"Open");
        EXPECT_EQ(visit.initialName, L"");
        EXPECT_THAT(visit.fileTypes, ElementsAre(L"mev Files (*.mev)"));
        EXPECT_FALSE(visit.stayedOpen);

        std::vector<std::wstring> messages = g_messages;
        if (c.expectDescription) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.front(), L"Encountered a sharing violation while accessing " + path + L".");
            messages.erase(messages.begin());
        }
        EXPECT_EQ(messages, c.expectedMessages);
        EXPECT_EQ(d.m_scripts, c.expectedScripts);
        EXPECT_EQ(Rows(d), RowsFor(c.expectedScripts.size()));
        if (c.expectedScripts.empty()) {
            EXPECT_EQ(d.m_list.GetCurSel(), LB_ERR);
            EXPECT_EQ(d.m_current, kCurrentBefore);
        } else {
            EXPECT_EQ(d.m_list.GetCurSel(), 0);
            EXPECT_EQ(d.m_current, c.expectedScripts[0]);
        }
    });
}

// Two scripts of two events take 4 + 36 + 36 = 76 bytes. Without the last byte the first script is
// still complete and stays, while the second is dropped. When the only script is cut short the
// count has already been read, so the old list is gone and nothing takes its place.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadCommand,
    ::testing::Values(
        LoadCommandCase{"CompleteFile", MevBytesOf(LargeList()), {L"Mouse events loaded successfully"}, false,
                        LargeList()},
        LoadCommandCase{"EmptyList", Bytes{0, 0, 0, 0}, {L"Mouse events loaded successfully"}, false, {}},
        LoadCommandCase{"HeldOpenByAnother", std::nullopt, {L"Failed to load mouse events"}, true, kBefore},
        LoadCommandCase{"TwoBytes", Bytes{1, 0}, {L"Failed to load mouse events"}, false, kBefore},
        LoadCommandCase{"EndsInsideTheSecondScript", WithoutLastByte(MevBytesOf({ScriptOf(1, 2), ScriptOf(2, 2)})),
                        {L"Failed to load mouse events"}, false, {ScriptOf(1, 2)}},
        LoadCommandCase{"EndsInsideTheFirstScript", WithoutLastByte(kMoveAndLeftPressBytes),
                        {L"Failed to load mouse events"}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The file layer

TEST(FileErrorDescription, NamesThePathInOneLine) {
    const std::wstring path = L"C:\\Users\\someone\\scripts.mev";
    struct Case {
        DWORD error;
        std::wstring expected;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, path + L" was not found."},
        {ERROR_ACCESS_DENIED, L"Access to " + path + L" was denied."},
        {ERROR_SHARING_VIOLATION, L"Encountered a sharing violation while accessing " + path + L"."},
        {ERROR_PATH_NOT_FOUND, L"All or part of the path " + path + L" is not valid."},
    };
    for (const Case& c : cases) {
        // The description is made from the error code and the path alone, so no such file has to
        // exist.
        CFileException error(c.error, path);
        wchar_t text[1024] = {};
        EXPECT_TRUE(error.GetErrorMessage(text, 1024));
        EXPECT_EQ(std::wstring(text), c.expected) << "error " << c.error;
    }
}

TEST(FileErrorDescription, OtherCausesCarryTheSystemTextAndThePath) {
    const std::wstring path = L"D:\\scripts.mev";
    for (DWORD error : {DWORD{ERROR_WRITE_PROTECT}, DWORD{ERROR_NOT_READY}, DWORD{ERROR_DISK_FULL}}) {
        const std::wstring text = DescribeFileError(error, path);
        // A search limited to position 0 can match only at the start, which makes this a test for
        // the prefix.
        EXPECT_EQ(text.rfind(L"An error occurred while accessing " + path + L": ", 0), 0u) << error;
        // The fixed words before and after the path take 36 characters, so this asks for at least
        // five more from the system's text.
        EXPECT_GT(text.size(), path.size() + 40) << "no system text for error " << error;
        // System messages normally end in a line break, which has to be removed for the
        // description to stay on one line.
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << error;
        EXPECT_EQ(text.back(), L'.');
    }
}

TEST(FileErrorDescription, IsCutToOneLessThanTheCapacity) {
    // The path alone has 1507 characters, so the text is longer than the largest capacity tried
    // and has to be cut in all four rounds.
    const std::wstring longPath = L"C:\\" + std::wstring(1500, L'x') + L".mev";
    const std::wstring full = L"Access to " + longPath + L" was denied.";
    CFileException error(ERROR_ACCESS_DENIED, longPath);
    for (UINT capacity : {1u, 2u, 10u, 1024u}) {
        // One element more than the stated capacity. Its '#' must still be there afterwards, or
        // the terminator was written too far along.
        std::vector<wchar_t> buffer(capacity + 1, L'#');
        error.GetErrorMessage(buffer.data(), capacity);
        // The terminator takes one place of the capacity: 10 leaves the nine characters "Access
        // to", and 1 leaves an empty string.
        EXPECT_EQ(std::wstring(buffer.data()), full.substr(0, capacity - 1)) << capacity;
        EXPECT_EQ(buffer[capacity], L'#') << "wrote past the capacity " << capacity;
    }
}

TEST_F(ScriptFilesTest, FileOpenedForReadingAllowsNoOtherOpener) {
    const std::wstring path = PathIn(L"exclusive.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead, &error));
    const UniqueFileHandle other(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(other.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    std::uint8_t data[64];
    std::size_t got = 0;
    ASSERT_TRUE(file.Read(data, sizeof data, got));
    EXPECT_EQ(Bytes(data, data + got), kMoveAndLeftPressBytes);
    ASSERT_TRUE(file.Read(data, sizeof data, got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
}

TEST_F(ScriptFilesTest, CreateNewRefusesAnExistingFileAndCreateEmptiesIt) {
    const std::wstring path = PathIn(L"there.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    CFile file;
    CFileException error;
    // The same object is opened again below, so a refused open must leave it closed and ready for
    // use.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeCreateNew | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(error.m_strFileName, path);

    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    const std::uint8_t word[] = {1, 2, 3, 4};
    EXPECT_TRUE(file.Write(word, sizeof word));
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    // Four bytes and no more: the remaining 36 of the earlier content were removed, not just
    // overwritten at the front.
    EXPECT_EQ(ReadFileBytes(path), Bytes({1, 2, 3, 4}));
}

struct RefusalCase {
    const char* name;
    Target target;
    SafeWriteFailure::Step step;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SafeWriteRefusal : public ScriptFilesTest, public ::testing::WithParamInterface<RefusalCase> {};

// The one safe write beneath Save and mevtool.exe: each refusal is told apart, before the
// writer runs and before a new file exists.
TEST_P(SafeWriteRefusal, NamesTheRefusalAndNeitherWritesNorCreates) {
    const std::wstring path = MakeTarget(GetParam().target);
    const std::vector<std::wstring> entriesBefore = FolderEntries(folder);
    bool wrote = false;
    SafeWriteFailure failure;
    EXPECT_FALSE(WriteFileSafely(path, [&](CFile&) { return wrote = true; }, failure));
    EXPECT_EQ(failure.step, GetParam().step);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(FolderEntries(folder), entriesBefore);
    if (GetParam().target == Target::ReadOnlyFile) {
        EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SafeWriteRefusal,
    ::testing::Values(
        RefusalCase{"Folder", Target::Folder, SafeWriteFailure::Step::TargetIsFolder},
        RefusalCase{"ReadOnlyFile", Target::ReadOnlyFile, SafeWriteFailure::Step::TargetIsReadOnly},
        RefusalCase{"DeviceByName", Target::DeviceByName,
                    SafeWriteFailure::Step::TargetIsNotARegularFile},
        RefusalCase{"Pipe", Target::Pipe, SafeWriteFailure::Step::TargetIsNotARegularFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFilesTest, SafeWriteThatFailsOrThrowsLeavesTheEarlierFileAndNoNewFile) {
    const std::wstring path = PathIn(L"earlier.mev");
    WriteFileBytes(path, kMoveAndLeftPressBytes);
    const std::uint8_t partial[] = {9, 9, 9, 9};
    std::vector<std::wstring> entriesWhileWriting;
    auto writePartly = [&](CFile& file) {
        entriesWhileWriting = FolderEntries(folder);
        return file.Write(partial, sizeof partial);
    };

    SafeWriteFailure failure;
    EXPECT_FALSE(WriteFileSafely(path, [&](CFile& file) { return writePartly(file) && false; }, failure));
    EXPECT_EQ(failure.step, SafeWriteFailure::Step::Write);
    EXPECT_EQ(entriesWhileWriting.size(), 2u) << "the data went to a new file of its own";
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"earlier.mev"));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);

    entriesWhileWriting.clear();
    EXPECT_THROW(WriteFileSafely(path,
                                 [&](CFile& file) -> bool {
                                     writePartly(file);
                                     throw std::runtime_error("stop");
                                 },
                                 failure),
                 std::runtime_error);
    EXPECT_EQ(entriesWhileWriting.size(), 2u);
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"earlier.mev"));
    EXPECT_EQ(ReadFileBytes(path), kMoveAndLeftPressBytes);

    ASSERT_TRUE(WriteFileSafely(path, writePartly, failure));
    EXPECT_EQ(ReadFileBytes(path), Bytes(std::begin(partial), std::end(partial)));
    EXPECT_THAT(FolderEntries(folder), ElementsAre(L"earlier.mev"));
}

TEST(FileDialogOptions, TranslateTheMustExistFlagsAndNeverPromptUnasked) {
    struct Case {
        BOOL open;
        DWORD flags;
        DWORD defaults;
        DWORD expected;
    };
    const DWORD saveDefaults = FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST;
    const DWORD openDefaults = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    // In these cases the path, file and overwrite bits follow the OFN flags alone, even where the
    // defaults had them set. The other default bits pass through, and FOS_FORCEFILESYSTEM is
    // added. In the first case the overwrite prompt disappears because the flags did not ask for
    // it.
    const Case cases[] = {
        {FALSE, OFN_PATHMUSTEXIST, saveDefaults, FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM},
        {FALSE, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, 0,
         FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM},
        {FALSE, OFN_OVERWRITEPROMPT, saveDefaults, FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_FORCEFILESYSTEM},
        {TRUE, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, openDefaults,
         FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM},
        {TRUE, 0, openDefaults, FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileDialog::OptionsFor(c.open, c.flags, c.defaults), c.expected) << "case " << (&c - cases);
    }
}

TEST(FileDialogFilter, ParsesNamePatternPairsUpToTheDoubleBar) {
    using Entries = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(CFileDialog::ParseFilter(L"mev Files (*.mev)|*.mev||"), Entries({{L"mev Files (*.mev)", L"*.mev"}}));
    // The empty name between the two bars ends the list, so the pair after it is not read even
    // though it is well formed.
    EXPECT_EQ(CFileDialog::ParseFilter(L"Text|*.txt|All|*.*||ignored|*.x|"),
              Entries({{L"Text", L"*.txt"}, {L"All", L"*.*"}}));
    // A null filter and an empty one both mean that there are no entries.
    EXPECT_EQ(CFileDialog::ParseFilter(nullptr), Entries());
    EXPECT_EQ(CFileDialog::ParseFilter(L""), Entries());
}

}  // namespace
