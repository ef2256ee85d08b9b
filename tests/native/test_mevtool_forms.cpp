/*
 * Takes mouse scripts from .mev bytes out to text, CSV and JSON and back, and checks that the
 * bytes return unchanged. The in-memory round trips use Export, Import and MevOf in that order, so
 * two script lists are compared as the .mev bytes they make. Later tests hold the written forms
 * against literal text, feed the readers looser input, and run the tool on files in a temporary
 * folder. Two tables are also used by position: kForms by the written-form and lenient tests,
 * kEdgeCases by a command test, so reordering either changes what those tests check.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "MemoryStreams.h"
#include "ToolTestFiles.h"
#include "mevtool/forms/CsvFormat.h"
#include "mevtool/forms/JsonFormat.h"
#include "mevtool/forms/TextFormat.h"
#include "mevtool/io/NumberedScripts.h"
#include "model/MevFormat.h"

namespace {

using Writer = std::function<bool(const std::vector<NumberedScript>&, ByteSink&)>;
using Reader = std::function<ScriptList(ByteSource&, const std::string&)>;

// One form with the two functions that must undo each other. The name goes into failure messages,
// and the long-list test also compares it with "json" to skip the checks on read sizes.
struct Form {
    const char* name;
    Writer write;
    Reader read;
};

const Form kForms[] = {
    {"text", WriteTextForm, ReadTextForm},
    {"csv", WriteCsvForm, ReadCsvForm},
    {"json", WriteJsonForm, ReadJsonForm},
};

// EXPECT_EQ records a failed read but does not stop the test, so the caller still gets whatever
// scripts were filled in.
ScriptList ListOf(const Bytes& mev) {
    ScriptList scripts;
    MemorySource source(mev);
    EXPECT_EQ(ReadMev(scripts, source), MevLoadResult::Ok);
    return scripts;
}

Bytes MevOf(const ScriptList& scripts) {
    MemorySink sink;
    EXPECT_TRUE(WriteMev(scripts, sink));
    return sink.bytes;
}

// Scripts are counted from 1 in only, and 0, the default, takes them all. With kSample, 2 picks
// the empty second script and the text is just "script 2".
std::string Export(const Form& form, const ScriptList& scripts, std::size_t only = 0) {
    MemorySink sink;
    EXPECT_TRUE(form.write(SelectScripts(scripts, only, "in.mev"), sink));
    return AsText(sink.bytes);
}

ScriptList Import(const Form& form, const std::string& text, std::size_t chunk = 1 << 20) {
    // Small pieces as well, so lines and tokens cut by a read are put together again.
    MemorySource source(Bytes(text.begin(), text.end()), chunk);
    return form.read(source, "in.txt");
}

// The words of a .mev file: script count, then per script its event count and events.
const std::uint32_t kIntMin = 0x80000000u;
// The words are unsigned, so negative values appear as their two's complement: 0x80000000 is
// -2147483648, 0xFFFFFFFF is -1, and 0xFFFFFF9C in the table below is -100.
const std::uint32_t kIntMax = 0x7FFFFFFFu;
const std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The name also becomes part of the test's name with other characters turned into underscores, so
// two names must still differ after that change.
struct EdgeCase {
    const char* name;
    Bytes mev;
};

// An event is four words: time, x, y, action. In {3, 0, 1, 5, 6, 7, 2, 0} there are three scripts:
// the first has 0 events, the second has 1 event at time 5, position 6, 7, action 2, and the third
// has 0 events. Add new cases at the end, because the command test below takes the 32-bit wrap
// case by its index, 6.
const EdgeCase kEdgeCases[] = {
    {"no scripts", LittleEndianWords({0})},
    {"one empty script", LittleEndianWords({1, 0})},
    {"empty scripts around one with an event",
     LittleEndianWords({3, 0, 1, 5, 6, 7, 2, 0})},
    {"negative and extreme coordinates",
     LittleEndianWords({1, 3, 0, 0xFFFFFF9Cu, 0xFFFFFFFEu, 0, 1, kIntMin, kIntMax, 0, 2, kIntMax, kIntMin, 0})},
    {"every named action",
     LittleEndianWords({1, 5, 0, 1, 1, 0, 10, 1, 1, 2, 20, 1, 1, 4, 30, 1, 1, 8, 40, 1, 1, 16})},
    {"action values that only move",
     LittleEndianWords({1, 6, 0, 0, 0, 1, 1, 0, 0, 3, 2, 0, 0, 32, 3, 0, 0, kMinusOne, 4, 0, 0, kIntMax, 5, 0, 0, kIntMin})},
    {"times across the 32-bit wrap and below zero",
     LittleEndianWords({2, 3, kIntMax, 1, 1, 0, kIntMin, 1, 1, 2, kMinusOne, 1, 1, 4, 2, kMinusOne, 0, 0, 0, 0, 0, 0, 0})},
    {"a time that goes back",
     LittleEndianWords({1, 2, 100, 1, 1, 0, 50, 1, 1, 0})},
};

class RoundTripEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RoundTripEdgeCases, ImportingTheExportGivesTheSameBytesInEveryForm) {
    const Bytes& mev = GetParam().mev;
    const ScriptList scripts = ListOf(mev);
    for (const Form& form : kForms) {
        const std::string text = Export(form, scripts);
        // Pieces of three bytes cut nearly every word and number, while the large piece takes
        // these short texts whole. Both must give the same list.
        for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{3}}) {
            EXPECT_EQ(MevOf(Import(form, text, chunk)), mev) << form.name << " in pieces of " << chunk << ":\n"
                                                             << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, RoundTripEdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "no scripts" becomes "no_scripts".
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char value.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// A random list that leans on the edges: extreme and small values, empty scripts.
ScriptList GeneratedList(std::mt19937& random) {
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
    // so negating it would not give an int expression.
    const std::int32_t edges[] = {0, 1, -1, 2, 4, 8, 16, 3, 32, 2147483647, -2147483647 - 1, 1000, -1000};
    std::uniform_int_distribution<int> scriptCount(0, 4);
    std::uniform_int_distribution<int> eventCount(0, 12);
    std::uniform_int_distribution<int> pick(0, 3);
    // The upper bound of this distribution is included, hence the size less one; without that, the
    // lambda could index past the array.
    std::uniform_int_distribution<std::size_t> edge(0, std::size(edges) - 1);
    std::uniform_int_distribution<std::int32_t> any(-2147483647 - 1, 2147483647);
    // One value in four comes from the whole 32-bit range and the other three from the edges, so
    // zeros, small actions and extremes turn up often.
    auto value = [&] { return pick(random) == 0 ? any(random) : edges[edge(random)]; };
    ScriptList scripts(static_cast<std::size_t>(scriptCount(random)));
    for (MouseScript& script : scripts) {
        const int count = eventCount(random);
        // A braced list is evaluated from left to right, so time, x, y and action draw from the
        // generator in a fixed order and a seed gives the same list on each run with the same
        // standard library.
        for (int i = 0; i < count; ++i) script.push_back({value(), value(), value(), value()});
    }
    return scripts;
}

TEST(RoundTripProperty, GeneratedListsComeBackByteForByteThroughEveryForm) {
    // The fixed seed lets a failing round be run again; the message gives the round and the text
    // that was read.
    std::mt19937 random(20261216);
    for (int round = 0; round < 400; ++round) {
        const ScriptList scripts = GeneratedList(random);
        const Bytes mev = MevOf(scripts);
        for (const Form& form : kForms) {
            const std::string text = Export(form, scripts);
            // The piece size runs through 1 to 7, so round 9 reads 3 bytes at a time. ASSERT ends
            // the test at the first mismatch, which keeps one fault from printing hundreds of
            // texts.
            ASSERT_EQ(MevOf(Import(form, text, 1 + round % 7)), mev) << form.name << ", round " << round << ":\n"
                                                                     << text;
        }
    }
}

TEST(RoundTripProperty, OneExportedScriptComesBackAsAListOfItself) {
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        ScriptList scripts = GeneratedList(random);
        // An empty list has no script to choose, and the remainder below would divide by zero.
        if (scripts.empty()) continue;
        // Stays between 1 and the number of scripts: round 5 with three scripts gives 1 + 2 = 3,
        // which is scripts[2] in the comparison.
        const std::size_t only = 1 + round % scripts.size();
        for (const Form& form : kForms) {
            // The text form still carries the script's old number, but importing it must give a
            // list of one script, not empty ones in front of it.
            ASSERT_EQ(MevOf(Import(form, Export(form, scripts, only))), MevOf({scripts[only - 1]}))
                << form.name << ", round " << round;
        }
    }
}

// Lists of files far larger than one read: a long script, short ones after it, and a
// long one again, so reads grow and scripts start with room for their predecessor's events.
ScriptList LongList() {
    // Index 2 is never filled, so an empty script also sits between the short ones.
    ScriptList scripts(5);
    // Time, x and y change from event to event, so a lost, doubled or swapped line shows up in the
    // bytes. Each third event has action 2 and the others 0, which mixes the lengths of the lines
    // too.
    for (std::int32_t i = 0; i < 30000; ++i) scripts[0].push_back({i * 7, -i, i % 1920, i % 3 == 0 ? 2 : 0});
    scripts[1] = {{5, 6, 7, 4}};
    scripts[3] = {{1, 2, 3, 0}, {4, 5, 6, 8}, {7, 8, 9, 16}};
    for (std::int32_t i = 0; i < 20000; ++i) scripts[4].push_back({i, i, -i, 0});
    return scripts;
}

TEST(LongLists, ComeBackWholeThroughReadsThatGrow) {
    const ScriptList scripts = LongList();
    const Bytes mev = MevOf(scripts);
    for (const Form& form : kForms) {
        const std::string text = Export(form, scripts);
        // Guards the test itself: with a shorter text the reads might end before they had grown,
        // and the size checks below would say little.
        ASSERT_GT(text.size(), std::size_t{1} << 20) << form.name;
        MemorySource source(Bytes(text.begin(), text.end()));
        EXPECT_EQ(MevOf(form.read(source, "in.txt")), mev) << form.name;
        if (std::string(form.name) == "json") continue;  // read in pieces of its own size
        // A small input never meets a buffer that allocators map afresh; a large one is
        // read in ever larger pieces, up to a bound.
        const std::vector<std::size_t>& reads = source.requestedCapacities;
        // Needed before reads[3] and the maximum are taken. The checks that follow want a first
        // read of at most 64 KiB, a fourth of at least 128 KiB and none above 256 KiB; doubling
        // from 16 KiB would meet them with 16, 32, 64, 128.
        ASSERT_GE(reads.size(), 4u) << form.name;
        EXPECT_LE(reads.front(), std::size_t{1} << 16) << form.name;
        EXPECT_GE(reads[3], std::size_t{1} << 17) << form.name;
        EXPECT_LE(*std::max_element(reads.begin(), reads.end()), std::size_t{1} << 18) << form.name;
    }
}

TEST(LongLists, ScriptsKeepNoMoreThanHalfTheirSizeInSpareRoom) {
    // Each script but the last has been followed by another, which starts with room for its
    // predecessor's events; a short script after a long one must give that room back.
    const ScriptList scripts = LongList();
    for (const Form& form : kForms) {
        const ScriptList read = Import(form, Export(form, scripts));
        // Stops here on a wrong count, since the loop below would otherwise measure the wrong
        // scripts.
        ASSERT_EQ(read.size(), scripts.size()) << form.name;
        // Leaves out the last script, which has no successor. Writing i + 1 on the left avoids
        // size() - 1, which would wrap round for an empty list.
        for (std::size_t i = 0; i + 1 < read.size(); ++i) {
            // Whole-number division makes this strict for short scripts: 30000 events may keep
            // room for 15000 more, three events for one, and one event or none for nothing.
            EXPECT_LE(read[i].capacity() - read[i].size(), read[i].size() / 2)
                << form.name << ", script " << i + 1 << " of " << read[i].size() << " events";
        }
    }
}

// The written forms themselves, as the README documents them.
const ScriptList kSample = {
    {{0, 100, 200, 0}, {15, -3, 200, 2}, {2147483647, 5, 6, 3}},
    {},
};

// Action 3 has no name, so it is written as a number, while 0 and 2 become move and left-down. The
// second script has no events and leaves only its heading.
TEST(WrittenForms, TextHasAScriptLineThenOneEventPerLine) {
    EXPECT_EQ(Export(kForms[0], kSample),
              "script 1\n"
              "0 100 200 move\n"
              "15 -3 200 left-down\n"
              "2147483647 5 6 3\n"
              "script 2\n");
}

// An empty script has no event to put in a row, so it gets one with the number alone, "2,,,,";
// otherwise the import would lose it.
TEST(WrittenForms, CsvHasAHeaderAndARowPerEventOrEmptyScript) {
    EXPECT_EQ(Export(kForms[1], kSample),
              "script,time,x,y,action\n"
              "1,0,100,200,move\n"
              "1,15,-3,200,left-down\n"
              "1,2147483647,5,6,3\n"
              "2,,,,\n");
}

// A named action is a quoted string and an unnamed one a bare number. No script number is written,
// because the place in the outer list gives it.
TEST(WrittenForms, JsonIsAListOfScriptsOfNamedFields) {
    EXPECT_EQ(Export(kForms[2], kSample),
              "[\n"
              "  [\n"
              "    {\"time\": 0, \"x\": 100, \"y\": 200, \"action\": \"move\"},\n"
              "    {\"time\": 15, \"x\": -3, \"y\": 200, \"action\": \"left-down\"},\n"
              "    {\"time\": 2147483647, \"x\": 5, \"y\": 6, \"action\": 3}\n"
              "  ],\n"
              "  []\n"
              "]\n");
}

// The lone script is not renumbered to 1.
TEST(WrittenForms, OneScriptKeepsItsNumberInTextAndCsv) {
    EXPECT_EQ(Export(kForms[0], kSample, 2), "script 2\n");
    EXPECT_EQ(Export(kForms[1], kSample, 2), "script,time,x,y,action\n2,,,,\n");
}

// What people and other programs write that the readers take as well.
struct LenientInput {
    const char* name;
    // Index into kForms: 0 is text, 1 CSV and 2 JSON.
    std::size_t form;
    std::string text;
    ScriptList expected;
};

// Script numbers separate scripts but do not place them: "script 3" followed by "script 7" gives
// two scripts, not seven. In CSV they count by value, so 01 continues script 1, while 12 after 1
// starts a new one. An empty-script row followed by events of the same number adds no extra
// script.
const LenientInput kLenientInputs[] = {
    {"text without a script line, with blanks, tabs, comments and CRLF", 0,
     "# typed by hand\r\n\r\n  10\t20  30 left-down \r\n40 20 30 4\r\n", {{{10, 20, 30, 2}, {40, 20, 30, 4}}}},
    {"text with gaps in the script numbers", 0, "script 3\nscript 7\n1 2 3 move\n", {{}, {{1, 2, 3, 0}}}},
    {"csv with a byte order mark, quotes, blanks and CRLF", 1,
     "\xEF\xBB\xBF\"script\",\"time\",\"x\",\"y\",\"action\"\r\n\"1\", 5 ,\"-6\",7,\"right-up\"\r\n\r\n4,,,,\r\n",
     {{{5, -6, 7, 16}}, {}}},
    {"csv with an empty-script row among events", 1, "script,time,x,y,action\n2,,,,\n2,1,1,1,move\n",
     {{{1, 1, 1, 0}}}},
    {"json with numbers for actions and fields in any order", 2,
     "[[{\"action\": 2, \"y\": -1, \"x\": 0, \"time\": 9}], [ ]]", {{{9, 0, -1, 2}}, {}}},
    // Lines near the written shape, with what the writer never puts: leading zeros, blanks, tabs.
    {"text with leading zeros, a trailing blank, tabs and a CRLF after written lines", 0,
     "script 1\n1 2 3 move\n007 -0 5 move \n8\t9 10 left-up\r\n11 12 13 right-down\n", {{{1, 2, 3, 0}, {7, 0, 5, 0}, {8, 9, 10, 4}, {11, 12, 13, 8}}}},
    {"csv with a script number written another way among written rows", 1,
     "script,time,x,y,action\n1,1,2,3,move\n01,4,5,6,right-down\n1,7,8,9,16\n2,10,11,12,left-down\n",
     {{{1, 2, 3, 0}, {4, 5, 6, 8}, {7, 8, 9, 16}}, {{10, 11, 12, 2}}}},
    // The last line without its end, which the reader adds in memory.
    {"text whose last line lacks its end, after a CR", 0, "script 1\n1 2 3 move\n4 5 6 left-down\r",
     {{{1, 2, 3, 0}, {4, 5, 6, 2}}}},
    {"csv whose last row lacks its end", 1, "script,time,x,y,action\n1,1,2,3,move\n1,4,5,6,8", {{{1, 2, 3, 0}, {4, 5, 6, 8}}}},
    {"csv with blanks around quoted fields and a quoted empty-script row", 1,
     "script,time,x,y,action\n 1 , \"2\" ,3,4, \"move\" \n\"2\",,,,\n", {{{2, 3, 4, 0}}, {}}},
    {"csv with script numbers that begin with the one before", 1,
     "script,time,x,y,action\n1,1,2,3,move\n12,4,5,6,move\n123,7,8,9,move\n",
     {{{1, 2, 3, 0}}, {{4, 5, 6, 0}}, {{7, 8, 9, 0}}}},
    // Lines longer than a read of the file.
    {"text with a comment longer than the reader's buffer", 0,
     "# " + std::string(200000, 'x') + "\n1 2 3 move\n", {{{1, 2, 3, 0}}}},
    {"csv with blanks before a field longer than the reader's buffer", 1,
     "script,time,x,y,action\n1," + std::string(150000, ' ') + "5,6,7,move\r\n1,8,9,10,move\n", {{{5, 6, 7, 0}, {8, 9, 10, 0}}}},
};

TEST(LenientInput, ReadersTakeWhatPeopleAndProgramsWrite) {
    // Whole, and in small pieces, so a CRLF, a byte order mark or a long line is cut by reads.
    for (const LenientInput& input : kLenientInputs) {
        // Pieces of one byte cut at every place, and pieces of two split the three-byte mark after
        // its second byte.
        for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            EXPECT_EQ(MevOf(Import(kForms[input.form], input.text, chunk)), MevOf(input.expected))
                << input.name << " in pieces of " << chunk;
        }
    }
}

TEST(CommandRoundTrip, ExportThenImportRebuildsTheFileInEveryForm) {
    TempFolder folder;
    // The case with times across the 32-bit wrap, which also has two scripts.
    const Bytes mev = kEdgeCases[6].mev;
    WriteFileText(folder / "in.mev", AsText(mev));
    // Each name serves as the --format value and in the file names, so the three runs do not
    // overwrite each other.
    for (const char* form : {"text", "csv", "json"}) {
        const std::string exported = folder / (std::string("out.") + form);
        const std::string rebuilt = folder / (std::string("back-") + form + ".mev");
        const ToolRun exportRun = RunTool({"export", folder / "in.mev", "--format", form, "-o", exported});
        ASSERT_EQ(exportRun.status, 0) << exportRun.err;
        const ToolRun importRun = RunTool({"import", exported, "--format", form, "-o", rebuilt});
        ASSERT_EQ(importRun.status, 0) << importRun.err;
        // ReadFileText gives an optional, so a file that was never written fails here instead of
        // passing for an empty one.
        EXPECT_EQ(ReadFileText(rebuilt), AsText(mev)) << form;
        // With -o naming a file, neither command may print to standard output.
        EXPECT_EQ(exportRun.out + importRun.out, "");
    }
}

// The reshaping verbs as a user runs them, on one small file, each result written out by hand.
const char kReshapeInput[] =
    "script 1\n"
    "100 10 20 move\n"
    "101 10 20 left-down\n"
    "103 15 25 left-up\n"
    "503 -30 40 move\n"
    "script 2\n"
    "script 3\n"
    "0 1919 1079 right-down\n"
    "10 1919 1079 right-up\n";

struct ReshapeCommand {
    const char* name;
    std::vector<std::string> arguments;  // "{in}" and "{out}" stand for the files
    std::string shown;                   // the result as show prints it
};

// Worked from kReshapeInput. At double speed, 503 is 403 after the first event; half is 201.5,
// rounded to 202, giving 302. With the pause bounds, gaps of 1, 2 and 400 become 2, 2 and 150.
// Joining puts the next script at 503 + 50 = 553, and the empty script adds no pause of its own.
// In the move, x 10 scales to 6.67, rounds to 7, and less 1280 is -1273.
const ReshapeCommand kReshapeCommands[] = {
    {"retime at twice the speed, a half rounding up", {"retime", "{in}", "--speed", "2", "-o", "{out}"},
     "script 1\n100 10 20 move\n101 10 20 left-down\n102 15 25 left-up\n302 -30 40 move\n"
     "script 2\nscript 3\n0 1919 1079 right-down\n5 1919 1079 right-up\n"},
    {"retime between two bounds", {"retime", "{in}", "--max-pause", "150", "--min-pause", "2", "-o", "{out}"},
     "script 1\n100 10 20 move\n102 10 20 left-down\n104 15 25 left-up\n254 -30 40 move\n"
     "script 2\nscript 3\n0 1919 1079 right-down\n10 1919 1079 right-up\n"},
    {"pick in another order", {"pick", "{in}", "3,2-1", "-o", "{out}"},
     "script 1\n0 1919 1079 right-down\n10 1919 1079 right-up\nscript 2\n"
     "script 3\n100 10 20 move\n101 10 20 left-down\n103 15 25 left-up\n503 -30 40 move\n"},
    {"merge a file with itself", {"merge", "{in}", "{in}", "-o", "{out}"},
     "script 1\n100 10 20 move\n101 10 20 left-down\n103 15 25 left-up\n503 -30 40 move\n"
     "script 2\nscript 3\n0 1919 1079 right-down\n10 1919 1079 right-up\n"
     "script 4\n100 10 20 move\n101 10 20 left-down\n103 15 25 left-up\n503 -30 40 move\n"
     "script 5\nscript 6\n0 1919 1079 right-down\n10 1919 1079 right-up\n"},
    {"join with a pause", {"join", "{in}", "--pause", "50", "-o", "{out}"},
     "script 1\n100 10 20 move\n101 10 20 left-down\n103 15 25 left-up\n503 -30 40 move\n"
     "553 1919 1079 right-down\n563 1919 1079 right-up\n"},
    {"move to a smaller screen on the left", {"move", "{in}", "--scale", "1920x1080:1280x720", "--offset", "-1280,0",
                                              "-o", "{out}"},
     "script 1\n100 -1273 13 move\n101 -1273 13 left-down\n103 -1270 17 left-up\n503 -1300 27 move\n"
     "script 2\nscript 3\n0 -1 719 right-down\n10 -1 719 right-up\n"},
    {"move by an offset in y alone", {"move", "{in}", "--offset", "0,-7", "-o", "{out}"},
     "script 1\n100 10 13 move\n101 10 13 left-down\n103 15 18 left-up\n503 -30 33 move\n"
     "script 2\nscript 3\n0 1919 1072 right-down\n10 1919 1072 right-up\n"},
};

class ReshapeCommands : public ::testing::TestWithParam<ReshapeCommand> {};

TEST_P(ReshapeCommands, WriteTheHandWrittenResultAndLeaveTheInputAsItWas) {
    TempFolder folder;
    WriteFileText(folder / "in.txt", kReshapeInput);
    // The input is built by the tool's own import, so a failure here must stop the test before the
    // verb runs.
    ASSERT_EQ(RunTool({"import", folder / "in.txt", "--format", "text", "-o", folder / "in.mev"}).status, 0);
    // Kept to compare after the run, since the verb must write only to its output.
    const std::optional<std::string> input = ReadFileText(folder / "in.mev");

    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        // Only an argument that is exactly a placeholder is replaced; one with a placeholder
        // inside a longer string would pass through unchanged.
        arguments.push_back(argument == "{in}" ? folder / "in.mev" : argument == "{out}" ? folder / "out.mev" : argument);
    }
    const ToolRun run = RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const ToolRun shown = RunTool({"show", folder / "out.mev"});
    EXPECT_EQ(shown.out, GetParam().shown);
    EXPECT_EQ(ReadFileText(folder / "in.mev"), input);
}

INSTANTIATE_TEST_SUITE_P(Verbs, ReshapeCommands, ::testing::ValuesIn(kReshapeCommands), NameFromDescription());

TEST(CommandRoundTrip, ShowPrintsTheTextFormOfOneScriptOrAll) {
    TempFolder folder;
    WriteFileText(folder / "in.mev", AsText(MevOf(kSample)));
    const ToolRun all = RunTool({"show", folder / "in.mev"});
    EXPECT_EQ(all.status, 0);
    // Ties show to the text writer: both must give the same characters for the whole list.
    EXPECT_EQ(all.out, Export(kForms[0], kSample));
    const ToolRun second = RunTool({"show", folder / "in.mev", "--script", "2"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "script 2\n");
}

}  // namespace
