/*
 * Drives mevtool through a table of command lines and through its help pages, and compares the
 * results exactly. Small .mev byte strings and the texts expected for them come first, then the
 * table rows that combine them. For each row the parameterized test fills a new folder, puts its
 * path in place of "{dir}", runs the tool, and compares status, both outputs and the folder's
 * contents. The help tests take the verb list from the program itself and hold each page to one
 * layout. Keep the constants above the table: objects in one file are initialized in the order of
 * their definitions.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "MemoryStreams.h"
#include "ToolTestFiles.h"
#include "mevtool/manual/CommandLine.h"
#include "mevtool/verbs/Verbs.h"

// mevtool as a user types it: each command line with its standard input, and the standard
// output, standard error, status and files it leaves. Standard input and output here are
// the tool's own streams; what only a real process shows (pipes that close, a full device,
// a terminal) is in test_mevtool_processes.cpp.

namespace {

// Builds a .mev from its 32-bit words: the number of scripts, then for each script its number of
// events, then four words an event, which are time in ms, x, y and action. Actions used here are 0
// for move, 2 for left-down and 4 for left-up. So {1, 1, 0, 5, 5, 2} is one script of one event, a
// left press at 5,5 at time 0, and {1, 0} is one script with no events.
std::string Mev(std::initializer_list<std::uint32_t> words) { return AsText(LittleEndianWords(words)); }

// Ten scripts of one move each, script N at x N.
std::string TenScripts() {
    std::string bytes = Mev({10});
    // The x value gives away which script was read. "--script 010" must show "0 10 0 move"; a
    // reader that took the leading zero for octal would pick script 8 and show x 8.
    for (std::uint32_t n = 1; n <= 10; ++n) bytes += Mev({1, 0, n, 0, 0});
    return bytes;
}

// The script most cases start from: a move at 0 ms, a press at 50 and a release at 90, so its
// pauses are 50 and 40 ms. The four forms below and CleanInfo all describe these same bytes, so a
// change here has to be made in each of them, and in the rows that expect it retimed or moved.
const std::string kClean = Mev({1, 3, 0, 10, 20, 0, 50, 10, 20, 2, 90, 10, 20, 4});
// The text, CSV and JSON forms serve in both directions: export must produce them from kClean, and
// import must turn them back into exactly kClean.
const std::string kCleanText = "script 1\n0 10 20 move\n50 10 20 left-down\n90 10 20 left-up\n";
const std::string kCleanCsv = "script,time,x,y,action\n1,0,10,20,move\n1,50,10,20,left-down\n1,90,10,20,left-up\n";
// The outer array holds the scripts and the inner one a script's events, so even a single script
// sits two brackets deep.
const std::string kCleanJson =
    "[\n  [\n"
    "    {\"time\": 0, \"x\": 10, \"y\": 20, \"action\": \"move\"},\n"
    "    {\"time\": 50, \"x\": 10, \"y\": 20, \"action\": \"left-down\"},\n"
    "    {\"time\": 90, \"x\": 10, \"y\": 20, \"action\": \"left-up\"}\n"
    "  ]\n]\n";
// Here time is written as the pause before an event, in seconds, not as a time from the start: 50
// - 0 gives 0.050 and 90 - 50 gives 0.040. The press and release happen where the pointer already
// is, so no second mousemove is expected.
const std::string kCleanXdotool =
    "#!/usr/bin/xdotool\n# script 1, 3 events: replay with \"xdotool FILE\"\n"
    "mousemove 10 20\nsleep 0.050\nmousedown 1\nsleep 0.040\nmouseup 1\n";
// What info prints for kClean under the given name. The name may hold "{dir}", since the test puts
// in the real folder only when it compares. The longest pause is the 50 ms between events 1 and 2,
// and the duration is 90 - 0.
std::string CleanInfo(const std::string& name) {
    return name + ": 1 script\nscript 1\n  events         3\n  duration       90 ms\n  moves          1\n"
                  "  left clicks    1\n  right clicks   0\n  bounding box   x 10 to 10, y 20 to 20\n"
                  "  longest pause  50 ms, before event 2\n" +
           name + ": no findings\n";
}

// One left press that is never released.
const std::string kHeld = Mev({1, 1, 0, 5, 5, 2});
// Both findings come from the one event: a script of a single event has no length, and its press
// has no release after it. check and info print the same lines, so the rows of both use this
// function.
std::string HeldFindings(const std::string& name) {
    return name + ": script 1: takes no time (it holds one event), so a loop or repeat of it, alone or drawn at "
                  "random, is refused\n" +
           name + ": script 1, event 1: left press never released; the button stays held when the script ends\n" +
           name + ": 2 findings\n";
}

// Script 1 has events at 0 and 100 ms, script 2 at 0 and 40. Joined with a pause of 10 ms, script
// 2 starts at 100 + 10 = 110 and ends at 150. The whole is 19 words, 76 bytes; the cut below drops
// the last 5, which are the final action and one byte of the y before it, and leaves script 1
// whole.
const std::string kTwo = Mev({2, 2, 0, 1, 1, 0, 100, 2, 2, 0, 2, 0, 3, 3, 0, 40, 4, 4, 0});
// kTwo cut within the second event of script 2.
const std::string kCut = kTwo.substr(0, kTwo.size() - 5);

// A picture's first bytes and more that are no .mev.
std::string PngLike() {
    // The length 8 is needed because the second piece starts with zero bytes, where a plain C
    // string would end at once. Read as a little-endian word, the first four bytes are 0x474E5089,
    // the 1196314761 scripts that the expected message names.
    std::string bytes = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\rIHDR", 8);
    // A fixed start value gives the same bytes on each run, which matters because the refusal
    // depends on what the would-be events look like. The multiplication wraps at 32 bits, which is
    // well defined for an unsigned type.
    std::uint32_t state = 12345;
    // With the 16 bytes above, 400 more make the 416 bytes the expected message counts.
    for (int i = 0; i < 400; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the top 8 bits of the state, since the low bits of such a generator repeat after
        // short periods.
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// A .mev cut short whose script claims 2^24 events: its moves still make it one.
std::string HugeCountCutShort() {
    // 0x01000000 is 16777216 events, of which only ten follow. The case expects the finding to
    // name event 11, the first one without data, and the file still to be taken for a .mev despite
    // the size of its claim.
    std::string bytes = Mev({1, 0x01000000});
    for (std::uint32_t i = 0; i < 10; ++i) bytes += Mev({i * 10, i, i, 0});
    return bytes;
}

// A click whose three events are all at one time, a file whose second script is empty, a
// script whose 1 ms pauses --speed 100 rounds to 0, and a pause of 2,000,000,000 ms.
const std::string kInstant = Mev({1, 3, 50, 10, 20, 0, 50, 10, 20, 2, 50, 10, 20, 4});
// The last word is script 2's event count, 0, so the file is complete and does not end early.
// Script 1 lasts 100 ms, which lets the rows tell apart looping script 1, which passes, from a
// random draw that may land on script 2, which is refused.
const std::string kSecondEmpty = Mev({2, 2, 0, 1, 1, 0, 100, 2, 2, 0, 0});
const std::string kOneMsPauses = Mev({1, 3, 0, 1, 1, 0, 1, 2, 2, 2, 2, 2, 2, 4});
// The pause itself fits a .mev time, but at speed 0.5 it doubles to 4000000000 ms, past the limit
// of 2147483647. With --max-pause 100 the result is 100 ms and must be accepted, which shows that
// the limit is tested after the bound and not between the two steps.
const std::string kLongPause = Mev({1, 2, 0, 1, 1, 0, 2000000000, 2, 2, 0});
// Where a play passes every check: the tests' own streams have no desktop to play on.
const char kPlayChecksPassed[] = "mevtool play: this build of mevtool cannot play\n";

// The end of the message after the quoted value, shared by --pause, --min-pause and --max-pause.
// The rows wrap the text before it in std::string because two character arrays cannot be joined
// with +.
const char kBadPause[] = "is not a whole number from 0 to 2147483647\n";
// Follows the reason in the refusals of nan, infinity, zero and negative speeds. "1e2" has a
// message of its own, because there the way the number is written is refused and not its value.
const char kSpeedRule[] = "the speed is a decimal number from 0.1 to 100\n";
// Follows the file name when kCut is read without --keep-complete. It is the same for show and for
// merge, where the name must be that of the cut file and not of the first one given.
const char kOneScriptIsComplete[] =
    ": script 2 ends early, in its event 2; script 1 is complete and Load keeps it; --keep-complete reads it\n";

// A file the command must leave behind, compared byte for byte. Its name is relative to the case's
// folder, without "{dir}".
struct WrittenFile {
    std::string name;
    std::string bytes;
    // Checked both ways: a file that is not marked here must lack the owner's execute bit, so an
    // export to .txt that came out executable would fail.
    bool executable = false;
};

// One row of the table. Rows fill the fields by position, so a new field belongs at the end with a
// default; placed earlier, it would shift the values of existing rows. For the same reason a row
// that sets `in` has to write out `written` first, as {} if there are no files.
struct CommandLine {
    // Names the case in test output. GoogleTest needs distinct names within a suite, so two rows
    // must not share a description.
    const char* name;
    // Created in the order listed, so a folder has to come before any file inside it.
    std::vector<std::pair<std::string, std::string>> files;  // a name ending in '/' is a folder
    std::vector<std::string> arguments;                      // "{dir}" stands for the folder
    // In these rows 0 is success, 1 is a check with findings, and 2 a refusal or a file that could
    // not be read. A play that passes its checks also ends in 2, because the build under test
    // cannot play; there only kPlayChecksPassed in `err` tells it from a refusal.
    int status;
    std::string out;  // "{dir}" stands for the folder
    std::string err;
    // Has to be complete: the test compares the folder's whole list of names, so a file left
    // behind but not listed fails the case, as does a listed one that is absent.
    std::vector<WrittenFile> written = {};  // the files the command leaves, beside `files`
    std::string in = "";                     // standard input
    bool terminal = false;                   // standard output is a terminal
    // For output too long to spell out, such as the drawing from plot. Only standard output is
    // loosened; standard error is still compared whole.
    bool outIsPrefix = false;                // `out` is how standard output starts
};

// Expected bytes follow from the inputs by hand. --speed 2 turns kClean's times 0, 50, 90 into 0,
// 25, 45. --max-pause 010 cuts its pauses of 50 and 40 to 10 each, giving 0, 10, 20. --offset
// 010,-020 moves 10,20 to 20,0. Where a leading zero is given, the expected numbers differ from
// what an octal reading would produce: --pause 010 must put script 2 at 110, not 108.
const CommandLine kCommandLines[] = {
    // - and standard output.
    {"show reads standard input for -", {}, {"show", "-"}, 0, kCleanText, "", {}, kClean},
    {"info reads standard input for - and names it so", {}, {"info", "-"}, 0, CleanInfo("standard input"), "", {},
     kClean},
    {"check reads standard input among files", {{"a.mev", kClean}}, {"check", "{dir}/a.mev", "-"}, 1,
     "{dir}/a.mev: no findings\n" + HeldFindings("standard input"), "", {}, kHeld},
    {"export writes to standard output without -o", {{"a.mev", kClean}}, {"export", "{dir}/a.mev", "--format", "csv"},
     0, kCleanCsv, ""},
    {"export -o - writes to standard output and no file named -", {{"a.mev", kClean}},
     {"export", "{dir}/a.mev", "--format", "json", "-o", "-"}, 0, kCleanJson, ""},
    {"plot draws to standard output without -o", {{"a.mev", kClean}}, {"plot", "{dir}/a.mev"}, 0,
     "<svg xmlns=\"http://www.w3.org/2000/svg\"", "", {}, "", false, true},
    {"a .mev goes to standard output that is not a terminal", {{"a.mev", kClean}},
     {"retime", "{dir}/a.mev", "--speed", "2"}, 0, Mev({1, 3, 0, 10, 20, 0, 25, 10, 20, 2, 45, 10, 20, 4}), ""},
    {"a .mev is refused at a terminal", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "2"}, 2, "",
     "mevtool retime: standard output is a terminal, which shows no .mev file; give -o FILE, or send it to a file "
     "or a pipe\n",
     {}, "", true},
    {"a .mev is refused at a terminal with -o - too", {{"a.mev", kClean}}, {"pick", "{dir}/a.mev", "1", "-o", "-"}, 2,
     "",
     "mevtool pick: standard output is a terminal, which shows no .mev file; give -o FILE, or send it to a file or "
     "a pipe\n",
     {}, "", true},
    {"text goes to a terminal", {{"a.mev", kClean}}, {"show", "{dir}/a.mev"}, 0, kCleanText, "", {}, "", true},
    {"a .mev goes to a file from a terminal", {{"a.mev", kClean}}, {"pick", "{dir}/a.mev", "1", "-o", "{dir}/p.mev"}, 0,
     "", "", {{"p.mev", kClean}}, "", true},
    {"import reads standard input and writes standard output", {}, {"import", "-", "--format", "text"}, 0, kClean, "",
     {}, kCleanText},
    {"merge reads a file and standard input", {{"a.mev", kClean}}, {"merge", "{dir}/a.mev", "-", "-o", "{dir}/m.mev"},
     0, "", "", {{"m.mev", Mev({2, 3, 0, 10, 20, 0, 50, 10, 20, 2, 90, 10, 20, 4, 1, 0, 5, 5, 2})}}, kHeld},
    {"standard input is read once", {}, {"merge", "-", "-"}, 2, "",
     "mevtool merge: - is given twice; standard input can be read only once\n", {}, kClean},
    {"an empty -o is refused, not taken for standard output", {{"a.mev", kClean}},
     {"export", "{dir}/a.mev", "--format", "text", "-o", ""}, 2, "",
     "mevtool export: -o: give a file name, or - for standard output\n"},

    // Numbers are plain decimal.
    {"--pause 010 is ten ms", {{"two.mev", kTwo}}, {"join", "{dir}/two.mev", "--pause", "010", "-o", "{dir}/j.mev"}, 0,
     "", "", {{"j.mev", Mev({1, 4, 0, 1, 1, 0, 100, 2, 2, 0, 110, 3, 3, 0, 150, 4, 4, 0})}}},
    {"--script 010 is script ten", {{"ten.mev", TenScripts()}}, {"show", "{dir}/ten.mev", "--script", "010"}, 0,
     "script 10\n0 10 0 move\n", ""},
    {"--max-pause 010 is ten ms", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--max-pause", "010"}, 0,
     Mev({1, 3, 0, 10, 20, 0, 10, 10, 20, 2, 20, 10, 20, 4}), ""},
    {"--offset 010,-020 is ten and minus twenty", {{"a.mev", kClean}}, {"move", "{dir}/a.mev", "--offset", "010,-020"},
     0, Mev({1, 3, 0, 20, 0, 0, 50, 20, 0, 2, 90, 20, 0, 4}), ""},
    {"--pause 0x10 is refused", {{"two.mev", kTwo}}, {"join", "{dir}/two.mev", "--pause", "0x10"}, 2, "",
     std::string("mevtool join: --pause: \"0x10\" ") + kBadPause},
    {"--pause abc is refused", {{"two.mev", kTwo}}, {"join", "{dir}/two.mev", "--pause", "abc"}, 2, "",
     std::string("mevtool join: --pause: \"abc\" ") + kBadPause},
    {"--min-pause -1 is refused", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--min-pause", "-1"}, 2, "",
     std::string("mevtool retime: --min-pause: \"-1\" ") + kBadPause},
    {"--max-pause past the range is refused", {{"a.mev", kClean}},
     {"retime", "{dir}/a.mev", "--max-pause", "2147483648"}, 2, "",
     std::string("mevtool retime: --max-pause: \"2147483648\" ") + kBadPause},
    {"--min-pause past the range is refused", {{"a.mev", kClean}},
     {"retime", "{dir}/a.mev", "--min-pause", "2147483648"}, 2, "",
     std::string("mevtool retime: --min-pause: \"2147483648\" ") + kBadPause},
    {"--pause past the range is refused", {{"two.mev", kTwo}},
     {"join", "{dir}/two.mev", "--pause", "2147483648", "-o", "{dir}/j.mev"}, 2, "",
     std::string("mevtool join: --pause: \"2147483648\" ") + kBadPause},
    {"play --max-pause past the range is refused", {{"a.mev", kClean}},
     {"play", "{dir}/a.mev", "--max-pause", "2147483648"}, 2, "",
     std::string("mevtool play: --max-pause: \"2147483648\" ") + kBadPause},
    {"play --delay past a day is refused", {{"a.mev", kClean}}, {"play", "{dir}/a.mev", "--delay", "86401"}, 2, "",
     "mevtool play: --delay: \"86401\" is not a whole number from 0 to 86400\n"},
    {"record --delay past a day is refused", {}, {"record", "{dir}/r.mev", "--delay", "86401"}, 2, "",
     "mevtool record: --delay: \"86401\" is not a whole number from 0 to 86400\n"},
    {"--script past 64 bits is refused", {{"a.mev", kClean}},
     {"show", "{dir}/a.mev", "--script", "99999999999999999999"}, 2, "",
     "mevtool show: --script: \"99999999999999999999\" is not a whole number from 1 to 4294967295\n"},
    {"--script 00 says scripts count from 1", {{"a.mev", kClean}}, {"export", "{dir}/a.mev", "--format", "text", "--script", "00"}, 2, "",
     "mevtool export: --script: \"00\" is not a whole number from 1 to 4294967295 (script numbers count from 1)\n"},
    {"--speed nan is refused by name", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "nan"}, 2, "",
     std::string("mevtool retime: --speed: \"nan\" is not a number; ") + kSpeedRule},
    {"--speed inf is refused by name", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "Inf"}, 2, "",
     std::string("mevtool retime: --speed: \"Inf\" is infinite; ") + kSpeedRule},
    {"--speed 0 is refused by name", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "0.00"}, 2, "",
     std::string("mevtool retime: --speed: \"0.00\" is zero; ") + kSpeedRule},
    {"--speed -1 is refused by name", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "-1"}, 2, "",
     std::string("mevtool retime: --speed: \"-1\" is negative; ") + kSpeedRule},
    {"--speed 1e2 is refused", {{"a.mev", kClean}}, {"retime", "{dir}/a.mev", "--speed", "1e2"}, 2, "",
     "mevtool retime: --speed: \"1e2\" is not a decimal number from 0.1 to 100\n"},

    // A repeat of a script that takes no time would replay it without a pause; one pass is fine.
    {"play --loop of a script whose events are all at one time is refused", {{"i.mev", kInstant}},
     {"play", "{dir}/i.mev", "--loop"}, 2, "",
     "mevtool play: {dir}/i.mev: script 1 takes no time (its 3 events are all at one time), so --loop would replay "
     "it without a pause; play it once, or give its events pauses\n"},
    {"play --repeat 2 of an empty script is refused", {{"e.mev", Mev({1, 0})}}, {"play", "{dir}/e.mev", "--repeat", "2"},
     2, "",
     "mevtool play: {dir}/e.mev: script 1 takes no time (it holds no events), so --repeat 2 would replay it without "
     "a pause; play it once, or give its events pauses\n"},
    {"play --repeat 2 of a script of one event is refused", {{"h.mev", kHeld}}, {"play", "{dir}/h.mev", "--repeat", "2"},
     2, "",
     "mevtool play: {dir}/h.mev: script 1 takes no time (it holds one event), so --repeat 2 would replay it without "
     "a pause; play it once, or give its events pauses\n"},
    {"play once of a script that takes no time is not refused", {{"i.mev", kInstant}}, {"play", "{dir}/i.mev"}, 2, "",
     kPlayChecksPassed},
    {"play --repeat 1 of a script that takes no time is one pass, not refused", {{"i.mev", kInstant}},
     {"play", "{dir}/i.mev", "--repeat", "1"}, 2, "", kPlayChecksPassed},
    {"play --loop is refused where --speed brings every pause to 0", {{"f.mev", kOneMsPauses}},
     {"play", "{dir}/f.mev", "--loop", "--speed", "100"}, 2, "",
     "mevtool play: {dir}/f.mev: script 1 takes no time (its 3 events are all at one time with --speed 100), so "
     "--loop would replay it without a pause; play it once, or give its events pauses\n"},
    {"play --repeat is refused where --max-pause 0 brings every pause to 0", {{"a.mev", kClean}},
     {"play", "{dir}/a.mev", "--repeat", "3", "--max-pause", "0", "--speed", "2"}, 2, "",
     "mevtool play: {dir}/a.mev: script 1 takes no time (its 3 events are all at one time with --speed 2 "
     "--max-pause 0), so --repeat 3 would replay it without a pause; play it once, or give its events pauses\n"},
    {"play --loop of a script whose pauses are 1 ms is not refused", {{"f.mev", kOneMsPauses}},
     {"play", "{dir}/f.mev", "--loop"}, 2, "", kPlayChecksPassed},
    {"play --random --loop is refused when any script of the file takes no time", {{"two.mev", kSecondEmpty}},
     {"play", "{dir}/two.mev", "--random", "--loop"}, 2, "",
     "mevtool play: {dir}/two.mev: script 2 takes no time (it holds no events), and --random with --loop may draw "
     "it pass after pass without a pause; leave it out (mevtool pick) or play once\n"},
    {"play --random --repeat 2 is refused when any script of the file takes no time", {{"two.mev", kSecondEmpty}},
     {"play", "{dir}/two.mev", "--random", "--repeat", "2"}, 2, "",
     "mevtool play: {dir}/two.mev: script 2 takes no time (it holds no events), and --random with --repeat 2 may "
     "draw it pass after pass without a pause; leave it out (mevtool pick) or play once\n"},
    {"play --random once of such a file is not refused", {{"two.mev", kSecondEmpty}},
     {"play", "{dir}/two.mev", "--random"}, 2, "", kPlayChecksPassed},
    {"play --loop of a script that takes time is not refused for another that does not", {{"two.mev", kSecondEmpty}},
     {"play", "{dir}/two.mev", "--script", "1", "--loop"}, 2, "", kPlayChecksPassed},

    // --speed and the bounds are one step: the limit holds for the result.
    {"retime --speed 0.5 --max-pause 100 bounds a pause the speed alone makes too long", {{"l.mev", kLongPause}},
     {"retime", "{dir}/l.mev", "--speed", "0.5", "--max-pause", "100"}, 0, Mev({1, 2, 0, 1, 1, 0, 100, 2, 2, 0}), ""},
    {"retime --speed 0.5 alone refuses the pause it makes too long", {{"l.mev", kLongPause}},
     {"retime", "{dir}/l.mev", "--speed", "0.5"}, 2, "",
     "mevtool retime: {dir}/l.mev: script 1, event 2: the new pause of 4000000000 ms is longer than a .mev time can "
     "hold\n"},
    {"play --speed 0.5 --max-pause 100 bounds a pause the speed alone makes too long", {{"l.mev", kLongPause}},
     {"play", "{dir}/l.mev", "--speed", "0.5", "--max-pause", "100"}, 2, "", kPlayChecksPassed},

    // Files that are not a .mev, and those that are.
    {"a text export is not a .mev", {{"ex.txt", kCleanText}}, {"show", "{dir}/ex.txt"}, 2, "",
     "mevtool show: {dir}/ex.txt is not a .mev file (it reads as text; `mevtool import` reads the text form)\n"},
    {"a CSV export is not a .mev to check", {{"ex.csv", kCleanCsv}}, {"check", "{dir}/ex.csv"}, 2, "",
     "mevtool check: {dir}/ex.csv is not a .mev file (it reads as CSV; `mevtool import` reads the CSV form)\n"},
    {"a JSON export is not a .mev to describe", {{"ex.json", kCleanJson}}, {"info", "{dir}/ex.json"}, 2, "",
     "mevtool info: {dir}/ex.json is not a .mev file (it reads as JSON; `mevtool import` reads the JSON form)\n"},
    {"an xdotool export is not a .mev", {{"ex.sh", kCleanXdotool}}, {"pick", "{dir}/ex.sh", "1"}, 2, "",
     "mevtool pick: {dir}/ex.sh is not a .mev file (it reads as an xdotool command file, which mevtool writes but "
     "does not read)\n"},
    {"a picture is not a .mev", {{"shot.png", PngLike()}}, {"check", "{dir}/shot.png"}, 2, "",
     "mevtool check: {dir}/shot.png is not a .mev file (it declares 1196314761 scripts in 416 bytes, and most of its "
     "would-be events are neither moves nor clicks)\n"},
    {"a .mev cut short that claims 2^24 events is still a .mev", {{"cut.mev", HugeCountCutShort()}},
     {"check", "{dir}/cut.mev"}, 1,
     "{dir}/cut.mev: script 1, event 11: the data ends early, within this event; no script is complete\n"
     "{dir}/cut.mev: 1 finding\n",
     ""},
    {"bytes after the last script are ignored, as Load does", {{"a.mev", kClean + "trailing text\n"}},
     {"check", "{dir}/a.mev"}, 0, "{dir}/a.mev: no findings\n", ""},

    // --keep-complete.
    {"a file that ends early is refused naming --keep-complete", {{"cut.mev", kCut}}, {"show", "{dir}/cut.mev"}, 2,
     "", std::string("mevtool show: {dir}/cut.mev") + kOneScriptIsComplete},
    {"show --keep-complete reads the complete scripts", {{"cut.mev", kCut}},
     {"show", "{dir}/cut.mev", "--keep-complete"}, 0, "script 1\n0 1 1 move\n100 2 2 move\n", ""},
    {"export --keep-complete", {{"cut.mev", kCut}},
     {"export", "{dir}/cut.mev", "--keep-complete", "-o", "{dir}/cut.csv"}, 0, "", "",
     {{"cut.csv", "script,time,x,y,action\n1,0,1,1,move\n1,100,2,2,move\n"}}},
    {"pick --keep-complete", {{"cut.mev", kCut}}, {"pick", "{dir}/cut.mev", "1,1", "--keep-complete"}, 0,
     Mev({2, 2, 0, 1, 1, 0, 100, 2, 2, 0, 2, 0, 1, 1, 0, 100, 2, 2, 0}), ""},
    {"merge without --keep-complete names the file that ends early", {{"a.mev", kClean}, {"cut.mev", kCut}},
     {"merge", "{dir}/a.mev", "{dir}/cut.mev", "-o", "{dir}/m.mev"}, 2, "",
     std::string("mevtool merge: {dir}/cut.mev") + kOneScriptIsComplete},

    // check and info on several files; info describes and exits 0.
    {"check takes several files, status the worst", {{"a.mev", kClean}, {"held.mev", kHeld}},
     {"check", "{dir}/a.mev", "{dir}/held.mev"}, 1, "{dir}/a.mev: no findings\n" + HeldFindings("{dir}/held.mev"), ""},
    {"check goes on past a file it cannot read, status 2", {{"a.mev", kClean}, {"held.mev", kHeld}},
     {"check", "{dir}/a.mev", "{dir}/missing.mev", "{dir}/held.mev"}, 2,
     "{dir}/a.mev: no findings\n" + HeldFindings("{dir}/held.mev"),
     "mevtool check: {dir}/missing.mev: cannot open: No such file or directory\n"},
    {"info with findings exits 0", {{"held.mev", kHeld}}, {"info", "{dir}/held.mev"}, 0,
     "{dir}/held.mev: 1 script\nscript 1\n  events         1\n  duration       0 ms\n  moves          0\n"
     "  left clicks    1\n  right clicks   0\n  bounding box   x 5 to 5, y 5 to 5\n  longest pause  none\n" +
         HeldFindings("{dir}/held.mev"),
     ""},
    {"info takes several files and exits 2 for one it cannot read", {{"a.mev", kClean}},
     {"info", "{dir}/missing.mev", "{dir}/a.mev"}, 2, CleanInfo("{dir}/a.mev"),
     "mevtool info: {dir}/missing.mev: cannot open: No such file or directory\n"},

    // --version, help and mistakes in the command line.
    {"--version prints the project's version", {}, {"--version"}, 0, "mevtool " PELAGON_PROJECT_VERSION "\n", ""},
    {"a mistyped option gets the nearest", {{"a.mev", kClean}}, {"show", "{dir}/a.mev", "--scirpt", "1"}, 2, "",
     "mevtool show: unknown option --scirpt; did you mean --script?\n"},
    {"an option with one dash gets the nearest", {{"a.mev", kClean}}, {"join", "{dir}/a.mev", "-pause", "1"}, 2, "",
     "mevtool join: unknown option -pause; did you mean --pause?\n"},
    {"an option of dashes alone", {{"a.mev", kClean}}, {"show", "{dir}/a.mev", "---"}, 2, "",
     "mevtool show: unknown option --- (mevtool help show lists the options)\n"},
    {"an option like none", {{"a.mev", kClean}}, {"show", "{dir}/a.mev", "--frobnicate"}, 2, "",
     "mevtool show: unknown option --frobnicate (mevtool help show lists the options)\n"},
    {"a mistyped verb gets the nearest", {}, {"shwo", "a.mev"}, 2, "", "mevtool: shwo is not a verb; did you mean show?\n"},
    {"help of a verb that is not one", {}, {"help", "plto"}, 2, "", "mevtool help: plto is not a verb; did you mean plot?\n"},
    {"an argument too many", {{"a.mev", kClean}}, {"pick", "{dir}/a.mev", "1", "2"}, 2, "",
     "mevtool pick: too many arguments; it takes FILE LIST and options (mevtool help pick shows the usage)\n"},
    {"a missing file argument", {}, {"show"}, 2, "", "mevtool show: FILE is required (mevtool help show shows the usage)\n"},
    {"an option without its value", {{"a.mev", kClean}}, {"show", "{dir}/a.mev", "--script"}, 2, "",
     "mevtool show: --script needs a value, N\n"},
    {"no verb", {}, {}, 2, "",
     "mevtool: give a verb: info, check, show, export, import, retime, pick, merge, join, move, plot, play, record (mevtool help "
     "explains them)\n"},

    // --format from the extension.
    {"export to .csv writes CSV", {{"a.mev", kClean}}, {"export", "{dir}/a.mev", "-o", "{dir}/out.csv"}, 0, "", "",
     {{"out.csv", kCleanCsv}}},
    {"export to .JSON after another dot writes JSON", {{"a.mev", kClean}},
     {"export", "{dir}/a.mev", "-o", "{dir}/out.v2.JSON"}, 0, "", "", {{"out.v2.JSON", kCleanJson}}},
    {"export to .txt writes text, not executable", {{"a.mev", kClean}}, {"export", "{dir}/a.mev", "-o", "{dir}/out.txt"},
     0, "", "", {{"out.txt", kCleanText}}},
    {"export to .sh writes an xdotool file that runs", {{"a.mev", kClean}},
     {"export", "{dir}/a.mev", "-o", "{dir}/replay.sh"}, 0, "", "", {{"replay.sh", kCleanXdotool, true}}},
    {"--format wins over the extension", {{"a.mev", kClean}},
     {"export", "{dir}/a.mev", "--format", "csv", "-o", "{dir}/out.txt"}, 0, "", "", {{"out.txt", kCleanCsv}}},
    {"a folder's dot is no extension", {{"a.mev", kClean}, {"x.csv/", ""}},
     {"export", "{dir}/a.mev", "-o", "{dir}/x.csv/out"}, 2, "",
     "mevtool export: give --format text, csv, json or xdotool: the extension of {dir}/x.csv/out names no form (.txt, "
     ".csv, .json or .sh would)\n"},
    {"export to standard output needs --format", {{"a.mev", kClean}}, {"export", "{dir}/a.mev"}, 2, "",
     "mevtool export: give --format text, csv, json or xdotool: the output is standard output, which has no "
     "extension to tell the form\n"},
    {"import from .CSV reads CSV", {{"steps.CSV", kCleanCsv}}, {"import", "{dir}/steps.CSV", "-o", "{dir}/s.mev"}, 0,
     "", "", {{"s.mev", kClean}}},
    {"import from .json reads JSON", {{"steps.json", kCleanJson}}, {"import", "{dir}/steps.json"}, 0, kClean, ""},
    {"import from .txt reads text", {{"steps.txt", kCleanText}}, {"import", "{dir}/steps.txt"}, 0, kClean, ""},
    {"import from standard input needs --format", {}, {"import", "-", "-o", "{dir}/s.mev"}, 2, "",
     "mevtool import: give --format text, csv, json or xns: the input is standard input, which has no extension to "
     "tell the form\n",
     {}, kCleanText},
    {"import from another extension needs --format", {{"steps.dat", kCleanText}}, {"import", "{dir}/steps.dat"}, 2, "",
     "mevtool import: give --format text, csv, json or xns: the extension of {dir}/steps.dat names no form (.txt, "
     ".csv, .json or .xns would)\n"},
    {"an unknown form", {{"a.mev", kClean}}, {"export", "{dir}/a.mev", "--format", "yaml"}, 2, "",
     "mevtool export: --format: \"yaml\" is not one of text, csv, json, xdotool\n"},

    // The shapes of messages.
    {"a place in standard input", {}, {"import", "-", "--format", "text"}, 2, "",
     "standard input:2:1: expected a time in ms, a whole number from -2147483648 to 2147483647\n", {},
     "0 1 1 move\n1O 2 2 move\n"},
    {"the xdotool refusal names the file", {{"two.mev", kTwo}}, {"export", "{dir}/two.mev", "--format", "xdotool"}, 2,
     "", "mevtool export: {dir}/two.mev: the xdotool form holds one script; this file has 2, so choose one with "
     "--script N\n"},
    {"a script the file does not have", {{"a.mev", kClean}}, {"plot", "{dir}/a.mev", "--script", "2"}, 2, "",
     "mevtool plot: {dir}/a.mev: there is no script 2; the file has 1 script\n"},
};

// A failure names the case, not its bytes.
void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it only ties the suite to the row type, so that GetParam() returns a
// CommandLine.
class CommandLines : public ::testing::TestWithParam<CommandLine> {};

// The steps depend on their order: the files must exist before the tool runs, and the expected set
// of names is complete only after both the given and the written files have been added to it.
TEST_P(CommandLines, GiveTheirOutputMessagesStatusAndFiles) {
    const CommandLine& line = GetParam();
    // A folder for each case, so that rows can reuse names such as a.mev, and what one command
    // leaves cannot show up in the next case's list.
    TempFolder folder;
    std::set<std::string> expectedNames;
    for (const auto& [name, bytes] : line.files) {
        if (name.back() == '/') {
            // Stops the case on failure, since a missing folder would make the tool fail for a
            // reason the row is not about.
            ASSERT_EQ(mkdir((folder / name).c_str(), 0755), 0) << name;
            // The slash only marks a folder in the table; the listing is expected to show the bare
            // name, "x.csv" for "x.csv/".
            expectedNames.insert(name.substr(0, name.size() - 1));
        } else {
            WriteFileText(folder / name, bytes);
            // Input files stay in the expected set, so a command that deleted or renamed its input
            // would fail the comparison at the end.
            expectedNames.insert(name);
        }
    }
    std::vector<std::string> arguments;
    // Each argument remains a string of its own and no shell splits them. That is how the row with
    // an empty name after -o can pass an argument of no characters.
    for (const std::string& argument : line.arguments) arguments.push_back(InFolder(argument, folder));

    const ToolRun run = RunToolWith(arguments, line.in, line.terminal);

    EXPECT_EQ(run.status, line.status);
    // The folder's path goes in before the comparison because the prefix check below uses the
    // length of the final text.
    const std::string out = InFolder(line.out, folder);
    if (line.outIsPrefix) {
        // If the tool printed less than the prefix, substr returns what there is and the
        // comparison fails with both texts shown; starting at position 0 it cannot throw.
        EXPECT_EQ(run.out.substr(0, out.size()), out);
    } else {
        EXPECT_EQ(run.out, out);
    }
    EXPECT_EQ(run.err, InFolder(line.err, folder));
    for (const WrittenFile& file : line.written) {
        EXPECT_EQ(ReadFileText(folder / file.name), file.bytes) << file.name;
        // The word struct is required: a function named stat exists too, and without it the name
        // would mean the function.
        struct stat status {};
        ASSERT_EQ(stat((folder / file.name).c_str(), &status), 0) << file.name;
        // The mask leaves either 0 or the bit's own value, so it is turned into a bool before it
        // is compared with the flag.
        EXPECT_EQ((status.st_mode & S_IXUSR) != 0, file.executable) << file.name;
        expectedNames.insert(file.name);
    }
    // Nothing else: no file named "-", no temporary file left.
    EXPECT_EQ(folder.Names(), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::ValuesIn(kCommandLines), NameFromDescription());

// Splits at newlines and leaves them out. A newline at the end adds no empty last line, but empty
// lines in between are kept: "a\n\nb\n" gives "a", "" and "b". ListedVerbs needs those empty lines
// to see where its list ends. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Without a final newline `end` is npos, and the huge length that results is clipped to
        // the rest of the text, so the last line is not lost.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The verbs the program has, from the one tree it parses, so every verb is checked whoever
// adds one.
std::vector<std::string> ProgramVerbs() {
    std::vector<std::string> verbs;
    // Keeps the order of the tree. The comparison with ListedVerbs is between vectors, so it
    // checks the order as well as the names.
    for (const VerbEntry& verb : ReadCommandLine().verbs) verbs.push_back(verb.name);
    return verbs;
}

// The verbs as the program's page lists them under "Verbs:".
std::vector<std::string> ListedVerbs() {
    std::vector<std::string> verbs;
    // True from the line after "Verbs:" until the next empty line, so indented lines elsewhere on
    // the page, such as the examples, are not taken for verbs.
    bool listing = false;
    for (const std::string& line : Lines(RunTool({"help"}).out)) {
        if (line.empty()) listing = false;
        // A verb's line is indented by exactly two spaces; deeper lines are taken as the
        // continuation of a description and skipped. The size test has to come before line[2] is
        // read.
        if (listing && line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            // Takes the word from column 2 up to the next space. In "  show   text" that space is
            // at 6, so 6 - 2 = 4 characters give "show". A line with no further space gives
            // everything after the indent.
            verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
        // Set after the tests above, so collecting starts with the following line. An empty line
        // straight after the heading would therefore end the list before its first verb.
        if (line == "Verbs:") listing = true;
    }
    return verbs;
}

// Within 80 columns and free of the argument library's type notes.
void ExpectPlainPage(const std::string& page, const std::string& what) {
    for (const std::string& line : Lines(page)) {
        // Counts bytes, which equals columns only for ASCII; a character of several bytes would
        // use up more of the 80.
        EXPECT_LE(line.size(), 80u) << what << ": " << line;
        // Found anywhere in a line and with case respected, so help text of our own that contains
        // TEXT or REQUIRED in capitals fails as well, while a lower-case "text" passes.
        for (const char* note : {"TEXT", "REQUIRED", "UINT", "INT:", "[0 - ", "Print this help"}) {
            EXPECT_EQ(line.find(note), std::string::npos) << what << ": " << line;
        }
    }
}

// Holds each verb's page to one shape: a usage line first, and the examples last. Because the
// verbs come from the program, a newly added one is tested without a change here and needs a page
// with examples to pass.
TEST(Help, EachVerbsPageIsTheSameByHelpVerbAndShowsOneOrTwoExamplesOfIt) {
    const std::vector<std::string> verbs = ProgramVerbs();
    // Read from the program; these two must be among them for it to have been read.
    for (const char* known : {"info", "play"}) {
        // An empty or wrong list would let the loop below pass without testing anything, so the
        // test stops here if either name is absent.
        ASSERT_NE(std::find(verbs.begin(), verbs.end(), known), verbs.end()) << known;
    }
    for (const std::string& verb : verbs) {
        const ToolRun asked = RunTool({"help", verb});
        const ToolRun flag = RunTool({verb, "--help"});
        EXPECT_EQ(asked.status, 0) << verb;
        EXPECT_EQ(asked.err, "") << verb;
        EXPECT_EQ(asked.out, flag.out) << verb;
        EXPECT_EQ(flag.status, 0) << verb;
        // rfind with position 0 matches only at the very start, so this asks that the page begin
        // with its usage. The space after the verb keeps a longer name that starts the same way
        // from matching.
        EXPECT_EQ(asked.out.rfind("Usage: mevtool " + verb + " ", 0), 0u) << asked.out;
        ExpectPlainPage(asked.out, verb);

        const std::size_t examples = asked.out.find("\nExamples:\n");
        ASSERT_NE(examples, std::string::npos) << verb;
        // 11 is the length of "\nExamples:\n", so this is the text after the heading. All of it
        // counts as examples, so a closing note below them would be counted too and fail the
        // checks.
        const std::vector<std::string> lines = Lines(asked.out.substr(examples + 11));
        EXPECT_GE(lines.size(), 1u) << verb;
        EXPECT_LE(lines.size(), 2u) << verb;
        for (const std::string& example : lines) {
            EXPECT_EQ(example.rfind("  mevtool ", 0), 0u) << example;
            // Looks anywhere in the line, while the check above only asks that it start with some
            // mevtool command. A pipeline may thus begin with another verb: "  mevtool pick a.mev
            // 1 | mevtool show -" would pass as an example for show.
            EXPECT_NE(example.find("mevtool " + verb + " "), std::string::npos) << example;
        }
    }
}

TEST(Help, TheProgramsPageListsEveryVerbWithinEightyColumns) {
    const ToolRun help = RunTool({"help"});
    EXPECT_EQ(help.status, 0);
    // All three spellings must print the same page, so the remaining checks need to look at only
    // one of them.
    EXPECT_EQ(RunTool({"--help"}).out, help.out);
    EXPECT_EQ(RunTool({"-h"}).out, help.out);
    ExpectPlainPage(help.out, "mevtool help");
    // Fails if a verb is missing from the page, listed twice, out of order, or listed without
    // being in the program.
    EXPECT_EQ(ListedVerbs(), ProgramVerbs());
    // The heading must be followed directly by a command, with no empty line between.
    EXPECT_NE(help.out.find("\nExamples:\n  mevtool "), std::string::npos);
}

}  // namespace
