/*
 * Pins the pixel arithmetic of an on-screen caption and the clean-up of its text. The tables cover
 * font height and side padding by dpi, the window's placement in a work area, the text's origin
 * inside the window, and the removal of line breaks. The functions are called separately with
 * plain numbers or strings, so no window or monitor is needed. Many rows exist to fix a rounding
 * step or the order of two clamps, so expected values one pixel off a simpler formula are
 * deliberate.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "osd/OsdLayout.h"

namespace {

struct FontCase {
    int fontSize;
    int dpi;
    int height;
    int pad;
};

void PrintTo(const FontCase& c, std::ostream* os) {
    *os << "size " << c.fontSize << " at " << c.dpi << " dpi";
}

class OsdFontScaling : public ::testing::TestWithParam<FontCase> {};

// The height is the negated, truncated product of size and dpi / 96: 35 at 120 dpi is 43.75,
// giving -43. The pad fits a whole-number quarter of the size, taken first and scaled afterwards:
// 35 / 4 is 8, and at 144 dpi 8 * 1.5 is 12, whereas a quarter of the scaled 52.5 would give 13.
TEST_P(OsdFontScaling, ScalesInSinglePrecisionAndTruncatesTowardZero) {
    const FontCase c = GetParam();
    EXPECT_EQ(OsdFontHeight(c.fontSize, c.dpi), c.height) << "size " << c.fontSize << " dpi " << c.dpi;
    EXPECT_EQ(OsdHorizontalPad(c.fontSize, c.dpi), c.pad) << "size " << c.fontSize << " dpi " << c.dpi;
}

INSTANTIATE_TEST_SUITE_P(
    DefaultSize, OsdFontScaling,
    ::testing::Values(FontCase{35, 96, -35, 8}, FontCase{35, 120, -43, 10},
                      FontCase{35, 144, -52, 12}, FontCase{35, 168, -61, 14},
                      FontCase{35, 192, -70, 16}, FontCase{35, 110, -40, 9}));

INSTANTIATE_TEST_SUITE_P(
    OtherSizes, OsdFontScaling,
    ::testing::Values(FontCase{7, 96, -7, 1}, FontCase{3, 96, -3, 0},
                      // Single precision falls just short of the exact 125 and 252, 31.25
                      // and 63, so these pin both the precision and the truncation.
                      FontCase{120, 100, -124, 31}, FontCase{216, 112, -251, 62},
                      // Here a single-precision scale multiplied in double precision
                      // would fall just short instead.
                      FontCase{48, 74, -37, 9}, FontCase{24, 80, -20, 5}));

struct LayoutCase {
    // Holds spaces and punctuation, which GoogleTest doesn't allow in test names, so it's only
    // printed and the cases keep their default numbering.
    const char* name;
    int dpi;
    int textWidth;
    int textHeight;
    // Holds the left, top, right and bottom edges, not a size; they are negative on monitors left
    // of or above the primary.
    OsdWorkArea work;
    int fontSize;
    int bottomMargin;
    OsdPlacement expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class OsdLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OsdLayoutTable, PlacesTheCaptionInTheWorkArea) {
    const LayoutCase c = GetParam();
    const OsdPlacement p =
        LayoutOsd(c.dpi, c.textWidth, c.textHeight, c.work, c.fontSize, c.bottomMargin);
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
    EXPECT_EQ(p.width, c.expected.width) << c.name;
    EXPECT_EQ(p.height, c.expected.height) << c.name;
}

// The first row: 300 + 2 * 8 = 316 wide, x = 960 - 158 = 802, y = 1040 - 60 - 40 = 940. Width is
// limited to the work area but height isn't, and when both vertical limits apply the top edge
// wins. The bottom edge is truncated after the margin is subtracted: at 110 dpi, -24 - 68.75 =
// -92.75 becomes -92, less 40 is -132. At 98 dpi the single-precision product lands just above
// 245, so 300 minus it truncates to 54 and y is 0, where exact arithmetic gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, OsdLayoutTable,
    ::testing::Values(
        LayoutCase{"96 dpi: 8 px pads, bottom edge 60 px up", 96, 300, 40, {0, 0, 1920, 1040}, 35, 60, {802, 940, 316, 40}},
        LayoutCase{"120 dpi: 10 px pads, bottom edge 75 px up", 120, 375, 50, {0, 0, 1920, 1040}, 35, 60, {763, 915, 395, 50}},
        LayoutCase{"144 dpi: 12 px pads, bottom edge 90 px up", 144, 450, 60, {0, 0, 2880, 1560}, 35, 60, {1203, 1410, 474, 60}},
        LayoutCase{"168 dpi: 14 px pads, bottom edge 105 px up", 168, 525, 70, {0, 0, 3360, 1820}, 35, 60, {1404, 1645, 553, 70}},
        LayoutCase{"192 dpi: 16 px pads, bottom edge 120 px up", 192, 600, 80, {0, 0, 3840, 2080}, 35, 60, {1604, 1880, 632, 80}},
        LayoutCase{"monitor left of the primary", 96, 300, 40, {-1920, 0, 0, 1040}, 35, 60, {-1118, 940, 316, 40}},
        LayoutCase{"monitor above the primary at a fractional scale", 110, 300, 40, {-1280, -1024, 0, -24}, 35, 60, {-799, -132, 318, 40}},
        LayoutCase{"negative odd centre halves toward zero", 96, 301, 40, {-1921, 0, 0, 1080}, 35, 60, {-1118, 980, 317, 40}},
        LayoutCase{"text wider than the work area", 96, 2000, 40, {100, 0, 1100, 800}, 35, 60, {100, 700, 1000, 40}},
        LayoutCase{"full-width window pushed back from the right edge", 96, 2000, 40, {-1001, 0, 0, 800}, 35, 60, {-1001, 700, 1001, 40}},
        LayoutCase{"taller than the room above the margin", 96, 300, 1000, {0, 0, 1920, 1040}, 35, 60, {802, 0, 316, 1000}},
        LayoutCase{"taller, work area below a top bar", 96, 300, 1000, {0, 100, 1920, 1040}, 35, 60, {802, 100, 316, 1000}},
        LayoutCase{"taller than the work area keeps its top edge", 96, 300, 1200, {0, 0, 1920, 1040}, 35, 60, {802, 0, 316, 1200}},
        LayoutCase{"negative margin is clamped to the bottom", 96, 300, 40, {0, 0, 1920, 1040}, 35, -100, {802, 1000, 316, 40}},
        LayoutCase{"margin product in single precision, not exact", 98, 100, 54, {0, 0, 800, 300}, 35, 240, {342, 0, 116, 54}},
        LayoutCase{"margin product in single precision, not double", 73, 100, 50, {0, 0, 800, 124}, 35, 96, {344, 1, 112, 50}},
        LayoutCase{"other font size and no margin", 144, 200, 30, {0, 0, 1000, 500}, 10, 0, {397, 470, 206, 30}}));

struct OriginCase {
    int clientWidth;
    int clientHeight;
    int textWidth;
    int textHeight;
    int dx;
    int dy;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << "client " << c.clientWidth << " by " << c.clientHeight << " text " << c.textWidth
        << " by " << c.textHeight;
}

class OsdTextOriginTable : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OsdTextOriginTable, CentresTheTextAndStartsAWideTextAtTheLeft) {
    const OriginCase c = GetParam();
    const OsdTextOffset o = OsdTextOrigin(c.clientWidth, c.clientHeight, c.textWidth, c.textHeight);
    EXPECT_EQ(o.dx, c.dx);
    EXPECT_EQ(o.dy, c.dy);
}

// Across, a negative start is raised to 0: client 100 with text 300 gives 50 - 150 = -100, so dx
// is 0. Down there is no such limit: client 20 with text 30 gives 10 - 15 = -5, which lets a tall
// text overhang equally above and below.
INSTANTIATE_TEST_SUITE_P(
    Table, OsdTextOriginTable,
    ::testing::Values(OriginCase{316, 40, 300, 40, 8, 0}, OriginCase{100, 40, 100, 40, 0, 0},
                      OriginCase{100, 40, 101, 40, 0, 0}, OriginCase{100, 40, 300, 10, 0, 15},
                      OriginCase{101, 41, 50, 20, 25, 10}, OriginCase{101, 40, 51, 41, 25, 0},
                      OriginCase{100, 20, 50, 30, 25, -5}, OriginCase{7, 9, 3, 5, 2, 2},
                      // An even client size with an odd text size: each half is taken apart,
                      // so 50 - 25 = 25 across and 20 - 10 = 10 down, where halving the
                      // difference would give 24 and 9.
                      OriginCase{100, 40, 51, 40, 25, 0}, OriginCase{100, 40, 60, 21, 20, 10},
                      OriginCase{316, 40, 299, 39, 9, 1}, OriginCase{2, 2, 1, 1, 1, 1}));

struct CleanCase {
    const char* name;
    const wchar_t* input;
    const wchar_t* expected;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class CleanOsdTextTable : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanOsdTextTable, RemovesLineBreaksAndTrimsOuterWhiteSpace) {
    const CleanCase c = GetParam();
    // Wrapping the expected text makes this a comparison of contents.
    EXPECT_EQ(CleanOsdText(c.input), std::wstring(c.expected));
}

// Breaks are deleted, not replaced by a space, so words on both sides join. In the row that mixes
// both steps, " \r\n A\r\n" loses its breaks to become two spaces and A, and trimming then leaves
// A.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanOsdTextTable,
    ::testing::Values(
        CleanCase{"carriage return and line feed close up", L"A\r\nB", L"AB"},
        CleanCase{"lone breaks close up", L"A\nB\rC", L"ABC"},
        CleanCase{"plain caption unchanged", L"REC (Esc to stop)", L"REC (Esc to stop)"},
        CleanCase{"outer spaces and tabs trimmed", L"  \tPlay (Esc to stop)\t  ", L"Play (Esc to stop)"},
        CleanCase{"inner white space kept", L"two  words\tinside", L"two  words\tinside"},
        CleanCase{"space between removed breaks kept", L"A\n \nB", L"A B"},
        CleanCase{"breaks removed before trimming", L" \r\n A\r\n", L"A"},
        CleanCase{"vertical tab and form feed trimmed", L"\v\fX\f\v", L"X"},
        CleanCase{"all white space gives empty", L" \t \v\f ", L""},
        CleanCase{"only breaks gives empty", L"\r\n", L""},
        CleanCase{"empty stays empty", L"", L""}));

}  // namespace
