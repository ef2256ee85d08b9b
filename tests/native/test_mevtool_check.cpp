/*
 * Feeds small .mev files, built word by word, to the check and info commands and compares the
 * complete report of each. Both commands go through the same steps: a table row is written to a
 * temporary folder, the tool runs on it, and the "F" in the expected text becomes the file's path.
 * For check the status depends on the result: 0 without findings, 1 with findings and 2 when the
 * file cannot be opened. For info it is 0 in all rows, also for those whose report ends in
 * findings.
 */
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "MemoryStreams.h"
#include "ToolTestFiles.h"

namespace {

// The bit pattern of -2147483648. Both limits are unsigned so that sums such as kIntMin + 9 are
// well defined, and so that kIntMax + 1 gives kIntMin, the wrap that several rows step across.
const std::uint32_t kIntMin = 0x80000000u;
const std::uint32_t kIntMax = 0x7FFFFFFFu;

struct CheckCase {
    const char* name;
    Bytes mev;
    // 0 for a report of no findings, 1 as soon as there is one, also when the data ends early.
    int status;
    std::string report;  // "F" stands for the file's path
};

// Googletest finds this overload through the type's namespace and prints a failing row by its name
// instead of dumping the object's bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Expands the shorthand in an expected report. The text is a copy, so the table row keeps its "F".
std::string WithPath(std::string text, const std::string& path) {
    // The colon is part of the search, so a capital F elsewhere is left alone. Just the letter is
    // replaced, and the search goes on at the colon behind the inserted path, which keeps it from
    // looking inside the path.
    for (std::size_t at = text.find("F:"); at != std::string::npos; at = text.find("F:", at + path.size())) {
        text.replace(at, 1, path);
    }
    return text;
}

// The words are the number of scripts, then for each script its number of events and four words
// per event: time, x, y, action. A forward step counts as a pause only below 2^31: 99 + kIntMin
// reads as -2147483549, exactly 2^31 ahead of 99, and is reported as going back. Held buttons are
// tracked per script: the left press left open in script 1 does not excuse the release that opens
// script 2. Of two left presses without a release between them, the first, event 1, is named.
const CheckCase kCheckCases[] = {
    {"a clean file, the 32-bit wrap being a 1 ms pause",
     LittleEndianWords({1, 4, kIntMax - 1, 5, 5, 0, kIntMax, 5, 5, 2, kIntMin, 5, 5, 4, kIntMin + 9, 5, 5, 0}), 0,
     "F: no findings\n"},
    {"a time that goes back, and one exactly 2^31 ahead",
     LittleEndianWords({1, 4, 100, 0, 0, 0, 99, 0, 0, 0, 99, 0, 0, 0, 99 + kIntMin, 0, 0, 0}), 1,
     "F: script 1, event 2: time 99 is below the time before it, 100; playback waits here until Esc\n"
     "F: script 1, event 4: time -2147483549 is below the time before it, 99; playback waits here until Esc\n"
     "F: 2 findings\n"},
    {"action values that only move",
     LittleEndianWords({2, 0, 3, 0, 0, 0, 1, 1, 0, 0, 3, 2, 0, 0, 0xFFFFFFFFu}), 1,
     "F: script 1: takes no time (it holds no events), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 2, event 1: action 1 is not a button flag (2, 4, 8 or 16); playback only moves the cursor\n"
     "F: script 2, event 2: action 3 is not a button flag (2, 4, 8 or 16); playback only moves the cursor\n"
     "F: script 2, event 3: action -1 is not a button flag (2, 4, 8 or 16); playback only moves the cursor\n"
     "F: 4 findings\n"},
    {"presses left held and releases with no press",
     LittleEndianWords({2, 5, 0, 0, 0, 2, 1, 0, 0, 8, 2, 0, 0, 16, 3, 0, 0, 16, 4, 0, 0, 2,
                        2, 0, 0, 0, 4, 1, 0, 0, 2}),
     1,
     "F: script 1, event 1: left press never released; the button stays held when the script ends\n"
     "F: script 1, event 4: right release with no press before it\n"
     "F: script 2, event 1: left release with no press before it\n"
     "F: script 2, event 2: left press never released; the button stays held when the script ends\n"
     "F: 4 findings\n"},
    // The right button as the left: a press that stays held, whichever button clicks meanwhile.
    {"a right press held while the left clicks",
     LittleEndianWords({1, 4, 0, 0, 0, 8, 1, 0, 0, 2, 2, 0, 0, 4, 3, 0, 0, 0}), 1,
     "F: script 1, event 1: right press never released; the button stays held when the script ends\n"
     "F: 1 finding\n"},
    {"data that ends within an event", Concat({LittleEndianWords({3, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}), Bytes{1, 2, 3}}),
     1,
     "F: script 1: takes no time (it holds one event), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 2: takes no time (it holds no events), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 3, event 2: the data ends early, within this event; scripts 1 and 2 are complete and Load keeps them\n"
     "F: 3 findings\n"},
    // As playback waits them: the step across the 32-bit wrap is 1 ms and a time below its
    // predecessor's waits until Esc, so neither script takes no time.
    {"scripts that take no time, and ones that only look so",
     LittleEndianWords({6, 0, 1, 7, 1, 1, 0, 3, 0xFFFFFFFBu, 1, 1, 0, 0xFFFFFFFBu, 2, 2, 2, 0xFFFFFFFBu, 2, 2, 4,
                        2, kIntMax, 1, 1, 0, kIntMin, 2, 2, 0, 3, 10, 1, 1, 0, 10, 2, 2, 0, 5, 3, 3, 0,
                        3, 0, 1, 1, 0, 0, 2, 2, 0, 1, 3, 3, 0}),
     1,
     "F: script 1: takes no time (it holds no events), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 2: takes no time (it holds one event), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 3: takes no time (its 3 events are all at time -5), so a loop or repeat of it, alone or drawn at "
     "random, is refused\n"
     "F: script 5, event 3: time 5 is below the time before it, 10; playback waits here until Esc\n"
     "F: 4 findings\n"},
    {"data that ends in a script's number of events", Bytes{1, 0, 0, 0, 7}, 1,
     "F: script 1: the data ends in the number of events; no script is complete\n"
     "F: 1 finding\n"},
    {"data that ends before the number of scripts", Bytes{1, 0}, 1,
     "F: the data ends before the number of scripts; no script is complete\nF: 1 finding\n"},
};

class CheckCases : public ::testing::TestWithParam<CheckCase> {};

// Findings are the command's result, not an error: they belong on standard output, and standard
// error stays empty even when the status is 1.
TEST_P(CheckCases, ReportTheFindingsWithScriptAndEventNumbers) {
    TempFolder folder;
    const std::string path = folder / "in.mev";
    WriteFileText(path, AsText(GetParam().mev));
    const ToolRun run = RunTool({"check", path});
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, WithPath(GetParam().report, path));
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckCases, ::testing::ValuesIn(kCheckCases), NameFromDescription());

// Separates a file that cannot be opened from one with bad content. Data that ends early is still
// a finding with status 1; here there is nothing to report on, so the status is 2 and the message
// goes to standard error.
TEST(Check, AFileThatCannotBeReadIsStatusTwo) {
    TempFolder folder;
    const ToolRun run = RunTool({"check", folder / "missing.mev"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mevtool check: " + folder / "missing.mev" + ": cannot open: No such file or directory\n");
}

// info describes; judging is check's: status 0 whatever the findings.
struct InfoCase {
    const char* name;
    const char* file;
    Bytes mev;
    std::string report;  // "F" stands for the file's path
};

// Serves the same purpose as the overload for CheckCase; each type needs its own.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// In the first row the steps are 200, 100, 1, 400, 10 and 10 ms, which makes the duration 721 and
// the longest pause 400, before event 5. Clicks are counted by their presses, so script 3 has one
// left click although it is never released. Action 3 is no button flag and counts as a move, the
// third in script 1. A step back in time is no pause, so script 3 has none.
const InfoCase kInfoCases[] = {
    // Script 1: moves and a right click around a 1 ms step across the 32-bit wrap, then a
    // left click; script 2 empty; script 3 whose time goes back and whose left press stays.
    {"three scripts, one empty, two with findings", "in.mev",
     LittleEndianWords({
         3,
         7, kIntMax - 300, 10, -20 & 0xFFFFFFFFu, 0,  //
         kIntMax - 100, -30 & 0xFFFFFFFFu, 40, 8,     //
         kIntMax, 0, 0, 16,                           //
         kIntMin, 25, 5, 0,                           //
         kIntMin + 400, 25, 5, 2,                     //
         kIntMin + 410, 25, 5, 4,                     //
         kIntMin + 420, 25, 5, 3,                     //
         0,                                           //
         2, 500, 1, 1, 2, 400, 2, 2, 0,
     }),
     "F: 3 scripts\n"
     "script 1\n"
     "  events         7\n"
     "  duration       721 ms\n"
     "  moves          3\n"
     "  left clicks    1\n"
     "  right clicks   1\n"
     "  bounding box   x -30 to 25, y -20 to 40\n"
     "  longest pause  400 ms, before event 5\n"
     "script 2\n"
     "  events         0\n"
     "script 3\n"
     "  events         2\n"
     "  duration       until Esc (a time goes back)\n"
     "  moves          1\n"
     "  left clicks    1\n"
     "  right clicks   0\n"
     "  bounding box   x 1 to 2, y 1 to 2\n"
     "  longest pause  none\n"
     "F: script 1, event 7: action 3 is not a button flag (2, 4, 8 or 16); playback only moves the cursor\n"
     "F: script 2: takes no time (it holds no events), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 3, event 1: left press never released; the button stays held when the script ends\n"
     "F: script 3, event 2: time 400 is below the time before it, 500; playback waits here until Esc\n"
     "F: 4 findings\n"},
    {"a clean file", "clean.mev", LittleEndianWords({1, 2, 0, 3, 4, 2, 250, 3, 4, 4}),
     "F: 1 script\n"
     "script 1\n"
     "  events         2\n"
     "  duration       250 ms\n"
     "  moves          0\n"
     "  left clicks    1\n"
     "  right clicks   0\n"
     "  bounding box   x 3 to 3, y 4 to 4\n"
     "  longest pause  250 ms, before event 2\n"
     "F: no findings\n"},
    {"a file that ends within its second script, showing the complete first", "cut.mev",
     LittleEndianWords({2, 0, 5, 0, 0}),
     "F: the data ends early; 1 complete script\n"
     "script 1\n"
     "  events         0\n"
     "F: script 1: takes no time (it holds no events), so a loop or repeat of it, alone or drawn at random, is "
     "refused\n"
     "F: script 2, event 1: the data ends early, within this event; script 1 is complete and Load keeps it\n"
     "F: 2 findings\n"},
};

class InfoCases : public ::testing::TestWithParam<InfoCase> {};

// Expects status 0 even for the file that is cut short: its complete script is described first,
// then the findings follow in check's wording.
TEST_P(InfoCases, DescribeEachScriptThenReportAsCheckDoes) {
    TempFolder folder;
    const std::string path = folder / GetParam().file;
    WriteFileText(path, AsText(GetParam().mev));
    const ToolRun run = RunTool({"info", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Compares the description and the findings as one text, so their order and the column layout
    // are fixed as well.
    EXPECT_EQ(run.out, WithPath(GetParam().report, path));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InfoCases, ::testing::ValuesIn(kInfoCases), NameFromDescription());

}  // namespace
