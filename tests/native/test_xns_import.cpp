/*
 * Feeds ImportCnee recordings held in strings and checks the mouse scripts it returns, or the
 * exact message of the ToolError it throws. Event lines are comma-separated: kind, type, x, y,
 * button, keycode, screen and time. The tests cover device lines with repeated core lines, core
 * lines alone, recordings without events, and malformed lines reported as file:line:column.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/forms/CneeFormat.h"

namespace {

using ::testing::ElementsAre;

// The form cnee 3.19 writes: a commented header, settings, then one line per event, each
// device event (7,...) repeated as a core one (6,...).
const char kRecording[] =
    "##############################################\n"
    "#      Xnee application arguments            #\n"
    "##############################################\n"
    "#  cnee --record --mouse -o a.xns\n"
    "\n"
    "events-to-record        -1\n"
    "all-clients\n"
    "delivered-event-range         21-21 \n"
    "device-event-range            4-6 \n"
    "max-threshold 20 \n"
    "7,6,100,200,0,0,0,4294967000,4,'Virtual core XTEST pointer'\n"
    "6,6,100,200,0,0,0,4294967000,2,Virtual core pointer\n"
    "7,4,0,0,1,0,0,4294967100,4,Virtual core XTEST pointer\n"
    "6,4,0,0,1,0,0,4294967100,2,Virtual core pointer\n"
    "7,5,0,0,1,0,0,4294967150,4,Virtual core XTEST pointer\r\n"
    "6,5,0,0,1,0,0,4294967150,2,Virtual core pointer\n"
    "7,6,300,-4,0,0,0,4294967290,4,'Virtual core XTEST pointer'\n"
    "6,6,300,-4,0,0,0,4294967290,2,Virtual core pointer\n"
    "7,4,0,0,2,0,0,4294967291,4,Virtual core XTEST pointer\n"   // middle button: left out
    "6,4,0,0,2,0,0,4294967291,2,Virtual core pointer\n"
    "7,2,0,0,0,38,0,4294967292,3,Virtual core XTEST keyboard\n"  // a key: left out
    "7,4,0,0,3,0,0,4,4,Virtual core XTEST pointer\n"             // the server clock wrapped
    "6,4,0,0,3,0,0,4,2,Virtual core pointer\n"
    "7,5,0,0,3,0,0,60,4,Virtual core XTEST pointer\n"
    "6,5,0,0,3,0,0,60,2,Virtual core pointer\n"
    "7,6,301,-4,0,0,0,61,4,'Virtual core XTEST pointer'";

TEST(XnsImport, ReadsTheDeviceEventsOfACneeRecordingOnce) {
    // Times count from the first event at 4294967000. The press at 4 comes after the 32-bit wrap:
    // 4294967296 - 4294967000 + 4 = 300, and the release at 60 becomes 356. The text also has one
    // line ending in CR LF and a last line with no line end, and both must be read.
    const ScriptList scripts = ImportCnee(kRecording, "a.xns");
    ASSERT_EQ(scripts.size(), 1u);
    // Button lines carry 0,0 as their position, so presses and releases take the place of the last
    // move, here 100,200 and later 300,-4. Reading the core lines as well would give each of these
    // events twice.
    EXPECT_THAT(scripts[0], ElementsAre(MouseEvent{0, 100, 200, MouseAction::Move},
                                        MouseEvent{100, 100, 200, MouseAction::LeftDown},
                                        MouseEvent{150, 100, 200, MouseAction::LeftUp},
                                        MouseEvent{290, 300, -4, MouseAction::Move},
                                        MouseEvent{300, 300, -4, MouseAction::RightDown},
                                        MouseEvent{356, 300, -4, MouseAction::RightUp},
                                        MouseEvent{357, 301, -4, MouseAction::Move}));
}

TEST(XnsImport, ReadsCoreLinesWhereAFileHasNoDeviceLines) {
    // The first event sets time zero even though it is a button: 500 becomes 0, 510 becomes 10 and
    // 530 becomes 30. Kinds 0 and 6 are both read here.
    const char core[] =
        "# core events only\n"
        "0,4,0,0,3,0,0,500,0,0,0,0\n"  // before any move: at 0,0
        "6,6,5,6,0,0,0,510\n"
        "0,5,0,0,3,0,0,530\n"
        "1,0,0,0,0,0,0,540\n";  // not an event
    EXPECT_THAT(ImportCnee(core, "b.xns").at(0),
                ElementsAre(MouseEvent{0, 0, 0, MouseAction::RightDown}, MouseEvent{10, 5, 6, MouseAction::Move},
                            MouseEvent{30, 5, 6, MouseAction::RightUp}));
    // A recording without events gives one empty script, not an empty list.
    EXPECT_EQ(ImportCnee("# nothing recorded\nall-clients\n", "c.xns"), (ScriptList{MouseScript{}}));
}

// One case: the line to refuse and the complete error text, with its place, that it must cause.
struct BadLine {
    const char* line;
    const char* message;
};

class XnsImportRefuses : public ::testing::TestWithParam<BadLine> {};

TEST_P(XnsImportRefuses, AMalformedLineWithItsPlace) {
    const std::string text = std::string("# header\n7,6,1,1,0,0,0,100\n") + GetParam().line + "\n";
    try {
        ImportCnee(text, "rec.xns");
        FAIL() << "expected a ToolError";
    } catch (const ToolError& error) {
        // The whole text is compared, so a wrong column fails the test as well as a wrong wording
        // does.
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// Columns count from 1 and point at the start of the bad field: in 7,6,1,x the x is character 7.
// Where fields are missing the column is just past the end, 14 for a line of 13 characters. The
// time 4294967296 is one above the 32-bit range. A time of 99 after a first time of 100 would,
// read as a wrap, lie 4294967295 ms ahead, nearly 50 days and so beyond the 24 allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, XnsImportRefuses,
    ::testing::Values(
        BadLine{"7,6,1,1,0,0,0", "rec.xns:3:14: expected 8 comma-separated fields: kind,type,x,y,button,keycode,screen,time"},
        BadLine{"7,6,1,x,0,0,0,5", "rec.xns:3:7: expected y, a whole number"},
        BadLine{"7,6,,1,0,0,0,5", "rec.xns:3:5: expected x, a whole number"},
        BadLine{"7,4,0,0,one,0,0,5", "rec.xns:3:9: expected a button number"},
        BadLine{"7,5,0,0,1,0,0,-5", "rec.xns:3:15: expected a time in ms, a whole number from 0 to 4294967295"},
        BadLine{"7,6,1,1,0,0,0,4294967296,4", "rec.xns:3:15: expected a time in ms, a whole number from 0 to 4294967295"},
        BadLine{"7z,6,1,1,0,0,0,5", "rec.xns:3:1: expected the kind of data, a whole number"},
        BadLine{"7,move,1,1,0,0,0,5", "rec.xns:3:3: expected the event type, a whole number"},
        BadLine{"  @7,6", "rec.xns:3:3: expected an event line, a setting or a '#' comment"},
        BadLine{"7,6,1,1,0,0,0,99", "rec.xns:3:15: expected a time after the first event's and less than 24 days after it"}));

}  // namespace
