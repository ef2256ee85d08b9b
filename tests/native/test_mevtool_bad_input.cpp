/*
 * Runs mevtool commands that must fail, and checks that they say exactly why and leave the files
 * in place. The larger table holds malformed inputs, values out of range and options that make no
 * sense; its test writes the row's input beside an earlier output, puts real paths in place of the
 * placeholders, runs the command and compares the status, both streams, the output's content and
 * the folder's names. A smaller table and three single tests cover the output path: an input named
 * as the output, a read-only file and a missing folder. Where an input is refused as the output,
 * the command then runs again with --in-place and must succeed.
 */
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "MemoryStreams.h"
#include "ToolTestFiles.h"

namespace {

// A file already at the output path, which a failed command must leave as it was.
const std::string kEarlierOutput = "earlier content\n";

// One failing command: the file it reads, its arguments and what it must print. `arguments` and
// `message` hold placeholders because the folder's path is known only once a test runs, while the
// rows are built before that.
struct BadInput {
    const char* name;
    std::string inputName;  // written into the folder with `input` unless empty
    // The exact bytes of the file, so line ends, a byte order mark and the length are part of the
    // case. Lengths near 65,536 lay a token across the end of a read: "[[{" and 65,532 spaces put
    // the opening quote of the field name "zz" at character 65,536, the last byte of the first
    // read, and the name itself in the next one.
    std::string input;
    // The verb comes first, then its operands and options, without a program name in front.
    std::vector<std::string> arguments;  // "{in}", "{out}" and "{dir}" stand for paths
    // Ends with its line feed, since the whole stream is compared. A place is line:column, both
    // counted from 1, and a column is a character, not a byte: in [[{"time": 0.5}]] the fraction
    // starts at column 12, and a byte order mark of three bytes in front moves it to 13.
    std::string message;                 // the exact standard error, "{dir}" for the folder
};

// Puts the paths of this run into an argument or an expected message. It works on its own copy of
// `text`, so the shared table row stays as it is for the next use. Text without a placeholder
// comes back unchanged.
std::string Substitute(std::string text, const TempFolder& folder, const std::string& inputName) {
    // Holds `text` by reference, so the three calls below edit the same string one after the
    // other.
    auto replace = [&text](const std::string& what, const std::string& with) {
        // The search goes on behind the inserted path, not at its start. A path that happened to
        // contain the placeholder would otherwise be expanded again and again without end. The
        // position stays valid because the text has just grown or shrunk to hold `with` at `at`.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
            text.replace(at, what.size(), with);
        }
    };
    // Makes sense only for a row that names an input file. The rows with an empty name write
    // "{dir}" or "{out}" instead, and a new row without an input has to do the same.
    replace("{in}", folder / inputName);
    // The name "out" must match the file that the test fills with the earlier content; otherwise
    // the check that the output is untouched would look at a file the command was never given.
    replace("{out}", folder / "out");
    replace("{dir}", folder.Path());
    return text;
}

// Six little-endian words, 24 bytes: the number of scripts (1), the number of events in the script
// (1), then the event's time 0, x 1, y 2 and action 0. As text it is "script 1" and "0 1 2 move",
// which the in-place test below expects. Dropping the last byte, as one row does, cuts event 1
// short and leaves no complete script.
const std::string kOneScriptMev = AsText(LittleEndianWords({1, 1, 0, 1, 2, 0}));
// Two scripts: two moves at x 2147483647, 300,000,000 ms apart and the second at the top
// time, and a move.
const std::string kReshapeMev = AsText(LittleEndianWords({2, 2, 1847483647, 0x7FFFFFFFu, 0, 0, 0x7FFFFFFFu, 0x7FFFFFFFu,
                                                          0, 0, 1, 0, 0, 0, 0}));

// `count` characters of two bytes each in UTF-8.
std::string TwoByteCharacters(int count) {
    std::string text;
    // Two bytes but one column, so a count of bytes would show up as a wrong place. With 40,000 of
    // them the string takes 80,000 bytes, more than one read. The six characters [[], " stand
    // before it, so the control character after it is at column 40,007; counted in bytes it would
    // be at 80,007.
    for (int i = 0; i < count; ++i) text += "\xC3\xA4";
    return text;
}

// The arguments that import the input, read as `form`, to the output.
std::vector<std::string> ImportAs(const char* form) { return {"import", "{in}", "--format", form, "-o", "{out}"}; }

// The rows copy the .mev constants, which therefore have to stay defined above: objects in one
// source file are initialized in the order of their definitions. Several reshaping rows step just
// past 32 bits: speed 0.1 stretches a pause of 300,000,000 ms to 3,000,000,000, a join pause of 1
// ms after time 2147483647 gives 2147483648, and so does an offset of 2147483646 on y 2. Something
// missing is placed just behind what is there: the row 1,0,5,6 has seven characters, so the
// message names column 8.
const BadInput kBadInputs[] = {
    {"text: a time that is not a number", "in.txt", "script 1\n10 1 1 move\n1O 2 2 move\n", ImportAs("text"),
     "{in}:3:1: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"text: x beyond 32 bits", "in.txt", "0 2147483648 1 move\n", ImportAs("text"),
     "{in}:1:3: expected x, a whole number from -2147483648 to 2147483647\n"},
    {"text: a missing y, after a comment and a tab", "in.txt", "# größe\n\t5 6\n", ImportAs("text"),
     "{in}:2:5: expected y, a whole number from -2147483648 to 2147483647\n"},
    {"text: an unknown action name", "in.txt", "script 1\n0 1 1 middle-down\n", ImportAs("text"),
     "{in}:2:7: expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647\n"},
    {"text: more than four fields", "in.txt", "0 1 1 move 5\n", ImportAs("text"),
     "{in}:1:12: expected the end of the line\n"},
    {"text: more than four fields after a written line", "in.txt", "script 1\n0 1 1 move\n0 1 1 move 5\n",
     {"import", "{in}", "--format", "text", "-o", "{out}"}, "{in}:3:12: expected the end of the line\n"},
    {"text: script numbers that do not increase", "in.txt", "script 2\nscript 2\n", ImportAs("text"),
     "{in}:2:8: expected a script number above 2\n"},
    // A number out of range is refused wherever it stands, after lines in the written shape too,
    // never read as the previous line's value.
    {"text: x past the range after a written line", "in.txt", "script 1\n1 2 3 move\n5 3000000000 20 move\n",
     ImportAs("text"), "{in}:3:3: expected x, a whole number from -2147483648 to 2147483647\n"},
    {"text: a time past the range after a written line", "in.txt", "script 1\n1 2 3 move\n2147483648 3 20 move\n",
     ImportAs("text"), "{in}:3:1: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"text: y below the range after a written line", "in.txt", "script 1\n1 2 3 move\n5 3 -2147483649 move\n",
     ImportAs("text"), "{in}:3:5: expected y, a whole number from -2147483648 to 2147483647\n"},
    {"text: an action number past the range after a written line", "in.txt", "1 2 3 move\n4 5 6 4294967296\n",
     ImportAs("text"),
     "{in}:2:7: expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647\n"},
    {"text: a script number past 64 bits", "in.txt", "script 99999999999999999999\n", ImportAs("text"),
     "{in}:1:8: expected a script number, a whole number from 1\n"},
    // CRLF line ends: the message names the line by its number, the "\r" no line of its own.
    {"text: CRLF line ends, a bad action on the third line", "in.txt", "script 1\r\n1 2 3 move\r\n4 5 6 jump\r\n",
     ImportAs("text"),
     "{in}:3:7: expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647\n"},
    {"text: a CR without LF ends no line", "in.txt", "1 2 3 move\r4 5 6 move\n", ImportAs("text"),
     "{in}:1:7: expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647\n"},
    {"csv: a wrong header", "in.csv", "script;time;x;y;action\n1;0;0;0;move\n", ImportAs("csv"),
     "{in}:1:1: expected the header row script,time,x,y,action\n"},
    {"csv: an empty file", "in.csv", "", ImportAs("csv"),
     "{in}:1:1: expected the header row script,time,x,y,action\n"},
    {"csv: a short row", "in.csv", "script,time,x,y,action\n1,0,5,6\n", ImportAs("csv"),
     "{in}:2:8: expected five fields: script,time,x,y,action\n"},
    {"csv: a sixth field after a written row", "in.csv", "script,time,x,y,action\n1,0,0,0,move\n1,0,0,0,move,5\n",
     {"import", "{in}", "--format", "csv", "-o", "{out}"},
     "{in}:3:14: expected the end of the row after the five fields script,time,x,y,action\n"},
    {"csv: rows of a script apart", "in.csv", "script,time,x,y,action\n2,0,0,0,move\n1,0,0,0,move\n", ImportAs("csv"),
     "{in}:3:1: expected a script number of 2 or above (the rows of a script stay together)\n"},
    {"csv: a row without its script number after written rows", "in.csv",
     "script,time,x,y,action\n1,0,0,0,move\n,1,2,3,move\n", ImportAs("csv"),
     "{in}:3:1: expected a script number, a whole number from 1\n"},
    {"csv: an unclosed quote", "in.csv", "script,time,x,y,action\n1,\"0,0,0,move\n", ImportAs("csv"),
     "{in}:2:14: expected a closing quote\n"},
    {"csv: y past the range after a written row", "in.csv",
     "script,time,x,y,action\n1,1,2,3,move\n1,4,5,2147483648,move\n", ImportAs("csv"),
     "{in}:3:7: expected y, a whole number from -2147483648 to 2147483647\n"},
    {"csv: a time below the range after a written row", "in.csv",
     "script,time,x,y,action\n1,1,2,3,move\n1,-2147483649,5,6,move\n", ImportAs("csv"),
     "{in}:3:3: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"csv: x below the range after a written row", "in.csv",
     "script,time,x,y,action\n1,1,2,3,move\n1,4,-2147483649,6,move\n", ImportAs("csv"),
     "{in}:3:5: expected x, a whole number from -2147483648 to 2147483647\n"},
    {"csv: an action number past the range after a written row", "in.csv",
     "script,time,x,y,action\n1,1,2,3,move\n1,4,5,6,2147483648\n", ImportAs("csv"),
     "{in}:3:9: expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647\n"},
    {"csv: a script number past 64 bits", "in.csv", "script,time,x,y,action\n18446744073709551616,1,2,3,move\n",
     ImportAs("csv"), "{in}:2:1: expected a script number, a whole number from 1\n"},
    // A row that cannot be split is named for that, before any wrong value in it.
    {"csv: a sixth field after a wrong time and a wrong script number", "in.csv",
     "script,time,x,y,action\n0,x,2,3,move,6\n", ImportAs("csv"),
     "{in}:2:14: expected the end of the row after the five fields script,time,x,y,action\n"},
    {"csv: an unclosed quote after a wrong time", "in.csv", "script,time,x,y,action\n1,x,\"2,3,move\n", ImportAs("csv"),
     "{in}:2:14: expected a closing quote\n"},
    {"csv: a wrong time before missing fields", "in.csv", "script,time,x,y,action\n1,x,2\n", ImportAs("csv"),
     "{in}:2:3: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"csv: CRLF line ends, a short row on the third line", "in.csv",
     "script,time,x,y,action\r\n1,0,0,0,move\r\n1,0,5,6\r\n", ImportAs("csv"),
     "{in}:3:8: expected five fields: script,time,x,y,action\n"},
    {"json: not a list", "in.json", "{\"time\": 0}", ImportAs("json"),
     "{in}:1:1: expected a list of scripts: [ ... ]\n"},
    {"json: a missing field", "in.json", "[\n  [\n    {\"time\": 0, \"x\": 1, \"action\": \"move\"}\n  ]\n]\n",
     ImportAs("json"), "{in}:3:5: expected the field \"y\" in this event\n"},
    {"json: a missing time", "in.json", "[[{\"x\": 1, \"y\": 2, \"action\": 0}]]", ImportAs("json"),
     "{in}:1:3: expected the field \"time\" in this event\n"},
    {"json: a missing x", "in.json", "[[{\"time\": 0, \"y\": 2, \"action\": 0}]]", ImportAs("json"),
     "{in}:1:3: expected the field \"x\" in this event\n"},
    {"json: a missing action", "in.json", "[[{\"time\": 0, \"x\": 1, \"y\": 2}]]", ImportAs("json"),
     "{in}:1:3: expected the field \"action\" in this event\n"},
    {"json: an unknown field", "in.json", "[[{\"time\": 0, \"x\": 1, \"z\": 2}]]", ImportAs("json"),
     "{in}:1:23: expected one of the fields \"time\", \"x\", \"y\", \"action\"\n"},
    {"json: a fraction", "in.json", "[[{\"time\": 0.5, \"x\": 1, \"y\": 2, \"action\": 0}]]", ImportAs("json"),
     "{in}:1:12: expected a whole number from -2147483648 to 2147483647 for \"time\"\n"},
    {"json: x beyond 32 bits", "in.json", "[[{\"time\": 0, \"x\": 2147483648, \"y\": 2, \"action\": 0}]]",
     ImportAs("json"), "{in}:1:20: expected a whole number from -2147483648 to 2147483647 for \"x\"\n"},
    {"json: y beyond 32 bits", "in.json", "[[{\"time\": 0, \"x\": 1, \"y\": -2147483649, \"action\": 0}]]",
     ImportAs("json"), "{in}:1:28: expected a whole number from -2147483648 to 2147483647 for \"y\"\n"},
    {"json: an action number beyond 32 bits", "in.json",
     "[[{\"time\": 0, \"x\": 1, \"y\": 2, \"action\": 4294967296}]]", ImportAs("json"),
     "{in}:1:41: expected an action: \"move\", \"left-down\", \"left-up\", \"right-down\", \"right-up\" or a "
     "whole number from -2147483648 to 2147483647\n"},
    {"json: a syntax error", "in.json", "[[{\"time\": 0,}]]", ImportAs("json"),
     "{in}:1:14: syntax error while parsing object key - unexpected '}'; expected string literal\n"},
    {"json: an unclosed string, its columns counting characters", "in.json", "[[], \"\xC3\xA4\xC3\xA4",
     ImportAs("json"),
     "{in}:1:9: syntax error while parsing value - invalid string: missing closing quote; last read: "
     "'\"\xC3\xA4\xC3\xA4'\n"},
    {"json: the text ends early", "in.json", "[[\n", ImportAs("json"),
     "{in}:2:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal\n"},
    {"json: CRLF line ends, a fraction on the third line", "in.json", "[\r\n  [\r\n    {\"time\": 0.5}\r\n  ]\r\n]\r\n",
     ImportAs("json"), "{in}:3:14: expected a whole number from -2147483648 to 2147483647 for \"time\"\n"},
    {"json: a byte order mark, one character of the first line", "in.json", "\xEF\xBB\xBF[[{\"time\": 0.5}]]",
     ImportAs("json"), "{in}:1:13: expected a whole number from -2147483648 to 2147483647 for \"time\"\n"},
    {"json: a byte order mark and the error on the next line", "in.json", "\xEF\xBB\xBF\n  [[{\"time\": 1, \"x\": 2}]]",
     ImportAs("json"), "{in}:2:5: expected the field \"y\" in this event\n"},
    {"json: an unclosed string on the second line, its columns counting characters", "in.json",
     "[\n  [], \"\xC3\xA4\xC3\xA4", ImportAs("json"),
     "{in}:2:10: syntax error while parsing value - invalid string: missing closing quote; last read: "
     "'\"\xC3\xA4\xC3\xA4'\n"},
    {"json: a line end inside a string, placed on its own line", "in.json", "[[\"ab\ncd\"]]", ImportAs("json"),
     "{in}:1:6: syntax error while parsing value - invalid string: control character U+000A (LF) must be escaped "
     "to \\u000A or \\n; last read: '\"ab<U+000A>'\n"},
    {"json: a number where a comma is expected, placed after it", "in.json", "[[{\"time\": 1\n2}]]", ImportAs("json"),
     "{in}:2:2: syntax error while parsing object - unexpected number literal; expected '}'\n"},
    {"json: an action name with a character of two bytes", "in.json",
     "[[{\"time\": 0, \"x\": 1, \"y\": 2, \"action\": \"m\xC3\xB6ve\"}]]", ImportAs("json"),
     "{in}:1:41: expected an action: \"move\", \"left-down\", \"left-up\", \"right-down\", \"right-up\" or a whole "
     "number from -2147483648 to 2147483647\n"},
    // Places in texts longer than one read of 65,536 bytes, with what they point at cut by it.
    {"json: an event that a read cuts, missing a field", "in.json",
     "[[" + std::string(65530, ' ') + "{\"time\": 0, \"x\": 1, \"action\": \"move\"}]]",
     {"import", "{in}", "--format", "json", "-o", "{out}"}, "{in}:1:65533: expected the field \"y\" in this event\n"},
    {"json: an unknown field whose name a read cuts", "in.json", "[[{" + std::string(65532, ' ') + "\"zz\": 0}]]",
     {"import", "{in}", "--format", "json", "-o", "{out}"},
     "{in}:1:65536: expected one of the fields \"time\", \"x\", \"y\", \"action\"\n"},
    {"json: a number beyond 32 bits that a read cuts", "in.json",
     "[[{\"time\": " + std::string(65523, ' ') + "-2147483649}]]", {"import", "{in}", "--format", "json", "-o", "{out}"},
     "{in}:1:65535: expected a whole number from -2147483648 to 2147483647 for \"time\"\n"},
    {"json: a fraction after 70,000 lines", "in.json", "[[\n" + std::string(70000, '\n') + "{\"time\": 1.5}]]",
     {"import", "{in}", "--format", "json", "-o", "{out}"},
     "{in}:70002:10: expected a whole number from -2147483648 to 2147483647 for \"time\"\n"},
    {"json: a string of two-byte characters that a read cuts, then a control character", "in.json",
     "[[], \"" + TwoByteCharacters(40000) + "\x01\"]", ImportAs("json"),
     "{in}:1:40007: syntax error while parsing value - invalid string: control character U+0001 (SOH) must be "
     "escaped to \\u0001; last read: '\"" + TwoByteCharacters(40000) + "<U+0001>'\n"},
    {"json: an unknown field on a line that a read cuts, with a character of two bytes", "in.json",
     "[\n[" + std::string(70000, ' ') + "{\"time\": 0, \"x\": 1, \"y\": 2, \"acti\xC3\xB6n\": 0}]]", ImportAs("json"),
     "{in}:2:70030: expected one of the fields \"time\", \"x\", \"y\", \"action\"\n"},
    {"text: a bad time after a long run of written lines", "in.txt",
     [] {
         std::string text = "script 1\n";
         // Each line is 18 bytes, so the run is 162,000 bytes long and spans more than two reads
         // of 65,536. The line number in the message is right only if counting carries over from
         // one read to the next.
         for (int i = 0; i < 9000; ++i) text += "100 -200 300 move\n";
         return text + "1 2 3 move\n-x 2 3 move\n";
     }(),
     {"import", "{in}", "--format", "text", "-o", "{out}"},
     "{in}:9003:1: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"csv: a bad time after a long run of written rows with CRLF line ends", "in.csv",
     [] {
         std::string text = "script,time,x,y,action\r\n";
         // A row is 21 bytes with its two-byte line end, 189,000 bytes in all. The reads thus end
         // at varying points within a row, and a line end must count once wherever it falls.
         for (int i = 0; i < 9000; ++i) text += "1,100,-200,300,move\r\n";
         // Rows 2 to 9001 are good, so this one is 9002. The wrong time stands behind "1,", at
         // column 3.
         return text + "1,x,2,3,move\r\n";
     }(),
     ImportAs("csv"), "{in}:9002:3: expected a time in ms, a whole number from -2147483648 to 2147483647\n"},
    {"an input that is not there", "", "", {"import", "{dir}/missing.txt", "--format", "text", "-o", "{out}"},
     "mevtool import: {dir}/missing.txt: cannot open: No such file or directory\n"},
    {"a folder as input", "", "", {"show", "{dir}"}, "mevtool show: {dir}: cannot open: Is a directory\n"},
    {"a .mev file that ends early", "in.mev", kOneScriptMev.substr(0, kOneScriptMev.size() - 1),
     {"export", "{in}", "--format", "text", "-o", "{out}"},
     "mevtool export: {in}: script 1 ends early, in its event 1; no script is complete, so --keep-complete would "
     "read none\n"},
    {"a script number past the end", "in.mev", kOneScriptMev,
     {"export", "{in}", "--format", "csv", "--script", "2", "-o", "{out}"},
     "mevtool export: {in}: there is no script 2; the file has 1 script\n"},
    {"an unknown form", "in.mev", kOneScriptMev, {"export", "{in}", "--format", "yaml", "-o", "{out}"},
     "mevtool export: --format: \"yaml\" is not one of text, csv, json, xdotool\n"},
    {"an output whose extension names no form", "in.mev", kOneScriptMev, {"export", "{in}", "-o", "{out}"},
     "mevtool export: give --format text, csv, json or xdotool: the extension of {out} names no form (.txt, .csv, "
     ".json or .sh would)\n"},
    {"an unknown verb", "", "", {"shuffle", "{out}"},
     "mevtool: shuffle is not a verb; the verbs are info, check, show, export, import, retime, pick, merge, "
     "join, move, plot, play, record\n"},
    {"a script number of 0", "in.mev", kOneScriptMev, {"show", "{in}", "--script", "0"},
     "mevtool show: --script: \"0\" is not a whole number from 1 to 4294967295 (script numbers count from 1)\n"},
    // Reshaping: a result the format cannot hold, or options that make no sense.
    {"retime: a pause longer than a time can hold", "in.mev", kReshapeMev,
     {"retime", "{in}", "--speed", "0.1", "-o", "{out}"},
     "mevtool retime: {in}: script 1, event 2: the new pause of 3000000000 ms is longer than a .mev time can hold\n"},
    {"retime: no option", "in.mev", kReshapeMev, {"retime", "{in}", "-o", "{out}"},
     "mevtool retime: give --speed, --max-pause or --min-pause\n"},
    {"join: a time past the top of the range", "in.mev", kReshapeMev, {"join", "{in}", "--pause", "1", "-o", "{out}"},
     "mevtool join: {in}: the joined script, event 3: the new time 2147483648 is outside the times a .mev file holds "
     "(-2147483648 to 2147483647)\n"},
    {"move: a coordinate past the range", "in.mev", kReshapeMev, {"move", "{in}", "--offset", "1,0", "-o", "{out}"},
     "mevtool move: {in}: script 1, event 1: the new x 2147483648 is outside the coordinates a .mev file holds\n"},
    {"move: a y past the range", "in.mev", kOneScriptMev, {"move", "{in}", "--offset", "0,2147483646", "-o", "{out}"},
     "mevtool move: {in}: script 1, event 1: the new y 2147483648 is outside the coordinates a .mev file holds\n"},
    {"move: a malformed scale", "in.mev", kReshapeMev, {"move", "{in}", "--scale", "1920x1080", "-o", "{out}"},
     "mevtool move: --scale: \"1920x1080\" is not WxH:WxH such as 1920x1080:1280x720, each side a whole number "
     "of pixels from 1 to 1000000\n"},
    {"pick: a malformed item", "in.mev", kReshapeMev, {"pick", "{in}", "2,x", "-o", "{out}"},
     "mevtool pick: {in}: script list \"2,x\", item 2 \"x\": expected a script number such as 3 or a range such as 2-4\n"},
    {"pick: a script the file does not have", "in.mev", kReshapeMev, {"pick", "{in}", "3-1", "-o", "{out}"},
     "mevtool pick: {in}: script list \"3-1\", item 1 \"3-1\": no such script; the file has 2 scripts\n"},
    {"merge: one file", "in.mev", kReshapeMev, {"merge", "{in}", "-o", "{out}"},
     "mevtool merge: give two or more .mev files\n"},
    {"xdotool: more than one script", "in.mev", kReshapeMev, {"export", "{in}", "--format", "xdotool", "-o", "{out}"},
     "mevtool export: {in}: the xdotool form holds one script; this file has 2, so choose one with --script N\n"},
    {"xns: a malformed event line", "in.xns", "# cnee\n7,6,1,1,0,0,0,100\n7,6,1,x,0,0,0,5\n", ImportAs("xns"),
     "{in}:3:7: expected y, a whole number\n"},
    {"a script number of 0 to plot", "in.mev", kOneScriptMev, {"plot", "{in}", "--script", "0", "-o", "{out}"},
     "mevtool plot: --script: \"0\" is not a whole number from 1 to 4294967295 (script numbers count from 1)\n"},
};

// Adds nothing to the googletest base; it exists to give the test below its row through
// GetParam().
class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Covers malformed files, wrong options and commands that cannot open their input in the same way:
// status 2, the exact message on standard error, nothing on standard output and a folder that
// looks as it did before the run.
TEST_P(BadInputs, GetTheirMessageAndStatusTwoAndLeaveTheOutputAsItWas) {
    const BadInput& bad = GetParam();
    TempFolder folder;
    // An empty name means that the command gets no file. Empty content under a name is a case of
    // its own: the file is written with no bytes, and the CSV import must ask for its header row
    // at 1:1.
    if (!bad.inputName.empty()) WriteFileText(folder / bad.inputName, bad.input);
    // Written for every row, also for commands such as show that are given no output, so the
    // comparison at the end needs no exceptions.
    WriteFileText(folder / "out", kEarlierOutput);
    // Taken after both files are written and before the tool runs, so a difference later on can
    // only come from the command.
    const std::set<std::string> before = folder.Names();

    std::vector<std::string> arguments;
    // Arguments and message go through the same substitution with the same folder and name, so the
    // path the tool is given is the path the message is expected to show.
    for (const std::string& argument : bad.arguments) arguments.push_back(Substitute(argument, folder, bad.inputName));
    const ToolRun run = RunTool(arguments);

    EXPECT_EQ(run.status, 2);
    // Compares the whole stream, so a second message, a missing line feed or a place that is off
    // by one column fails the row.
    EXPECT_EQ(run.err, Substitute(bad.message, folder, bad.inputName));
    EXPECT_EQ(run.out, "");
    // Some rows hold thousands of good lines before the bad one. An import that wrote to the
    // output while still reading would have replaced the earlier content by the time it met the
    // error, and this is where that would show.
    EXPECT_EQ(ReadFileText(folder / "out"), kEarlierOutput);
    // Catches a leftover as well as a loss: a helper file made for writing the output has to be
    // gone again after a failure.
    EXPECT_EQ(folder.Names(), before);
}

// NameFromDescription() supplies the name of each test. Googletest needs these names to be unique
// within the suite, so a new row should have a description that differs from the others in its
// words.
INSTANTIATE_TEST_SUITE_P(Classes, BadInputs, ::testing::ValuesIn(kBadInputs), NameFromDescription());

// The refusal has to go by the file itself, not by comparing path strings: two of the three
// outputs are spelled differently from the input and still lead to the same bytes.
TEST(OutputSafety, WritingOntoTheInputIsRefusedUnlessInPlaceIsGiven) {
    TempFolder folder;
    const std::string path = folder / "in.mev";
    // Sixteen bytes of event and eight of counts, a complete file; the export would succeed if the
    // output were another path.
    WriteFileText(path, kOneScriptMev);
    // The same file by another spelling and by a second link.
    ASSERT_EQ(link(path.c_str(), (folder / "link.mev").c_str()), 0);
    // In turn the input's own path, the same path with "/./" in it, and a hard link to the file.
    // The message must repeat the path as it was given, not a normalized one.
    for (const std::string& output : {path, folder.Path() + "/./in.mev", folder / "link.mev"}) {
        const ToolRun run = RunTool({"export", path, "--format", "text", "-o", output});
        EXPECT_EQ(run.status, 2) << output;
        EXPECT_EQ(run.err, "mevtool export: " + output + ": this is an input file; give --in-place to replace it\n");
        // Checked in each round, so the next round starts from an intact input. All three names
        // lead to one file, so reading one of them is enough.
        EXPECT_EQ(ReadFileText(path), kOneScriptMev);
    }
    // Differs from the first round of the loop only by the added option, which must turn the
    // refusal into a success.
    const ToolRun inPlace = RunTool({"export", path, "--format", "text", "-o", path, "--in-place"});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    // The form comes from --format, not from the extension, so in.mev now holds text. The export
    // can only be right if the input was read before it was replaced.
    EXPECT_EQ(ReadFileText(path), "script 1\n0 1 2 move\n");
    // Both names are still there and the replacement left no extra file behind.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.mev", "link.mev"}));
}

// Every verb that writes a file, with one of its inputs named as its output.
struct InputAsOutput {
    // Describes the row and can say more than the verb, as "merge onto its second file" does. The
    // expected message therefore takes the verb from the first argument instead.
    const char* name;
    std::vector<std::string> arguments;  // "{mev}", "{second}" and "{text}" stand for the inputs
    // Has to repeat the placeholder that follows -o in `arguments`. It is kept apart so that the
    // test can build the message without searching the arguments.
    std::string output;                  // the input named as the output
};

// Apart from its output, each row has to be a command that succeeds, since the test runs it again
// with --in-place. That is why "{mev}" stands for the small one-script file: joining or moving it
// stays well within 32 bits, whereas the other constant has values at the top of the range.
const InputAsOutput kInputsAsOutputs[] = {
    {"import", {"import", "{text}", "--format", "text", "-o", "{text}"}, "{text}"},
    {"retime", {"retime", "{mev}", "--speed", "2", "-o", "{mev}"}, "{mev}"},
    {"pick", {"pick", "{mev}", "1", "-o", "{mev}"}, "{mev}"},
    // Each input counts, not only the first.
    {"merge onto its second file", {"merge", "{mev}", "{second}", "-o", "{second}"}, "{second}"},
    {"join", {"join", "{mev}", "--pause", "5", "-o", "{mev}"}, "{mev}"},
    {"move", {"move", "{mev}", "--offset", "1,1", "-o", "{mev}"}, "{mev}"},
    {"plot", {"plot", "{mev}", "-o", "{mev}"}, "{mev}"},
    {"export as CSV", {"export", "{mev}", "--format", "csv", "-o", "{mev}"}, "{mev}"},
};

// Carries one row of the table above into the test.
class InputsAsOutputs : public ::testing::TestWithParam<InputAsOutput> {};

// Runs each command twice in the same folder: first without the option, when all inputs must
// survive, then with it. The order matters, since the second run replaces an input that the first
// one is checked against.
TEST_P(InputsAsOutputs, AreRefusedAndKeptUnlessInPlaceIsGiven) {
    TempFolder folder;
    const std::string text = "script 1\n0 1 2 move\n";
    // All three inputs are written for every row, used or not, so the expected set of names is the
    // same throughout.
    WriteFileText(folder / "in.txt", text);
    WriteFileText(folder / "in.mev", kOneScriptMev);
    WriteFileText(folder / "second.mev", kReshapeMev);
    // Matches whole arguments, unlike Substitute, which also replaces within a text. Anything
    // else, such as "-o" or "1,1", passes through unchanged.
    const auto path = [&](const std::string& argument) {
        return argument == "{text}" ? folder / "in.txt"
               : argument == "{mev}" ? folder / "in.mev"
               : argument == "{second}" ? folder / "second.mev"
                                        : argument;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(path(argument));
    // Resolved by the same function as the arguments, so it equals the path given after -o.
    const std::string output = path(GetParam().output);

    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "mevtool " + GetParam().arguments.front() + ": " + output +
                           ": this is an input file; give --in-place to replace it\n");
    EXPECT_EQ(run.out, "");
    // All three files are compared, not only the one named as the output, so damage to another
    // input would be seen too.
    EXPECT_EQ(ReadFileText(folder / "in.txt"), text);
    EXPECT_EQ(ReadFileText(folder / "in.mev"), kOneScriptMev);
    EXPECT_EQ(ReadFileText(folder / "second.mev"), kReshapeMev);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.txt", "in.mev", "second.mev"}));

    // The refusal is for the input alone: asked for, the same command replaces it.
    arguments.push_back("--in-place");
    const ToolRun inPlace = RunTool(arguments);
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    // What the replaced file holds depends on the verb, so this checks just the names: nothing is
    // lost and no helper file remains.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.txt", "in.mev", "second.mev"}));
}

// Creates one test for each row; a further verb that writes a file needs only a new row.
INSTANTIATE_TEST_SUITE_P(WritingVerbs, InputsAsOutputs, ::testing::ValuesIn(kInputsAsOutputs), NameFromDescription());

// On POSIX systems, replacing a file by a rename needs write permission for its folder, not for
// the file. The file's own mode would not stop such a replacement, so the refusal expected here
// has to come from the tool looking at the file first.
TEST(OutputSafety, AReadOnlyOutputIsRefusedAndKept) {
    TempFolder folder;
    WriteFileText(folder / "in.mev", kOneScriptMev);
    WriteFileText(folder / "out.txt", kEarlierOutput);
    // Takes away write permission for everyone. An ASSERT, because without the changed mode the
    // export would be an ordinary success and the checks below would mean nothing.
    ASSERT_EQ(chmod((folder / "out.txt").c_str(), 0444), 0);
    const ToolRun run = RunTool({"export", folder / "in.mev", "--format", "text", "-o", folder / "out.txt"});
    EXPECT_EQ(run.status, 2);
    // The / binds tighter than +, so the folder and the name are joined to a path before the text
    // around them is added.
    EXPECT_EQ(run.err, "mevtool export: " + folder / "out.txt" + ": cannot write: the file is read-only\n");
    EXPECT_EQ(ReadFileText(folder / "out.txt"), kEarlierOutput);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.mev", "out.txt"}));
}

// The output's folder "no" does not exist, so the failure comes while preparing to write, after
// the input itself has proved readable. The message must carry the system's own text for the
// error.
TEST(OutputSafety, AnOutputInAMissingFolderFailsWithTheSystemsReason) {
    TempFolder folder;
    WriteFileText(folder / "in.mev", kOneScriptMev);
    const ToolRun run = RunTool({"export", folder / "in.mev", "--format", "text", "-o", folder / "no/out.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "mevtool export: " + folder / "no/out.txt" +
                           ": cannot write: cannot create a file beside it: No such file or directory\n");
    // The missing folder is not created on the way, and the input is still the only entry.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"in.mev"});
}

}  // namespace
