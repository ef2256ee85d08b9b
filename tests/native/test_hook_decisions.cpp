#include <cstdint>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "recorder/RecordedMouseAction.h"
#include "recorder/StopKey.h"

namespace {

struct MouseCase {
    int nCode;
    std::uintptr_t message;
    bool hasData;
    // An empty optional means nothing is recorded. It has to differ from 0, which is the real
    // action value for a mouse move (0x0200).
    std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row. The
// switch back to decimal keeps later numbers on the same stream from coming out in hex.
void PrintTo(const MouseCase& c, std::ostream* os) {
    *os << "nCode " << c.nCode << " message 0x" << std::hex << c.message << std::dec
        << (c.hasData ? " with data" : " without data");
}

class RecordedMouseActionTable : public ::testing::TestWithParam<MouseCase> {};

TEST_P(RecordedMouseActionTable, MapsTheHookCallToItsActionOrToNothing) {
    const MouseCase c = GetParam();
    EXPECT_EQ(RecordedMouseAction(c.nCode, c.message, c.hasData), c.expected)
        << "nCode " << c.nCode << " message 0x" << std::hex << c.message;
}

INSTANTIATE_TEST_SUITE_P(
    RecordedMessages, RecordedMouseActionTable,
    ::testing::Values(MouseCase{0, 0x0200, true, 0}, MouseCase{0, 0x0201, true, 2},
                      MouseCase{0, 0x0202, true, 4}, MouseCase{0, 0x0204, true, 8},
                      MouseCase{0, 0x0205, true, 16}));

// 0x0100 is a key message, not a mouse one. 0x10201 has 0x0201, left button down, in its low 16
// bits, so the row fails if the message is narrowed before it is compared.
INSTANTIATE_TEST_SUITE_P(
    IgnoredMessages, RecordedMouseActionTable,
    ::testing::Values(MouseCase{0, 0x0203, true, std::nullopt},  // left double click
                      MouseCase{0, 0x0206, true, std::nullopt},  // right double click
                      MouseCase{0, 0x0207, true, std::nullopt},  // middle down
                      MouseCase{0, 0x0208, true, std::nullopt},  // middle up
                      MouseCase{0, 0x020A, true, std::nullopt},  // wheel
                      MouseCase{0, 0x020B, true, std::nullopt},  // extra button down
                      MouseCase{0, 0x020C, true, std::nullopt},  // extra button up
                      MouseCase{0, 0x020E, true, std::nullopt},  // horizontal wheel
                      MouseCase{0, 0x0100, true, std::nullopt},
                      MouseCase{0, 0x10201, true, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    NotActionCalls, RecordedMouseActionTable,
    // Each of the five recorded messages, in a call that is not HC_ACTION and in one without data.
    ::testing::Values(MouseCase{-1, 0x0201, true, std::nullopt},
                      MouseCase{-1, 0x0200, true, std::nullopt},
                      MouseCase{1, 0x0201, true, std::nullopt},
                      MouseCase{1, 0x0202, true, std::nullopt},
                      MouseCase{1, 0x0204, true, std::nullopt},
                      MouseCase{3, 0x0205, true, std::nullopt},
                      MouseCase{0, 0x0200, false, std::nullopt},
                      MouseCase{0, 0x0201, false, std::nullopt},
                      MouseCase{0, 0x0202, false, std::nullopt},
                      MouseCase{0, 0x0204, false, std::nullopt},
                      MouseCase{0, 0x0205, false, std::nullopt}));

struct KeyCase {
    int nCode;
    std::uintptr_t message;
    std::uint32_t vkCode;
    bool stops;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "nCode " << c.nCode << " message 0x" << std::hex << c.message << " vk 0x" << c.vkCode;
}

class StopKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StopKeyTable, OnlyAnEscPressStops) {
    const KeyCase c = GetParam();
    EXPECT_EQ(IsStopKeyPress(c.nCode, c.message, c.vkCode), c.stops)
        << "nCode " << c.nCode << " message 0x" << std::hex << c.message << " vk 0x"
        << c.vkCode;
}

// Both press messages count, because Windows sends 0x0104 instead of 0x0100 while Alt is held.
// 0x11B would equal Esc (0x1B) if cut to one byte, so the whole key code must be compared. The
// rows with codes -1 and 3 repeat a valid Esc press to show that the hook code alone rules it out.
INSTANTIATE_TEST_SUITE_P(
    Table, StopKeyTable,
    ::testing::Values(KeyCase{0, 0x0100, 0x1B, true},    // Esc down
                      KeyCase{0, 0x0104, 0x1B, true},    // Esc down with Alt
                      KeyCase{0, 0x0101, 0x1B, false},   // Esc up
                      KeyCase{0, 0x0105, 0x1B, false},   // Esc up with Alt
                      KeyCase{0, 0x0100, 0x0D, false},   // Enter
                      KeyCase{0, 0x0100, 0x41, false},   // A
                      KeyCase{0, 0x0100, 0xA0, false},   // left Shift
                      KeyCase{0, 0x0104, 0x12, false},   // Alt itself
                      KeyCase{0, 0x0100, 0x11B, false},  // Esc code with high bits
                      KeyCase{-1, 0x0100, 0x1B, false},
                      KeyCase{-1, 0x0104, 0x1B, false},
                      KeyCase{3, 0x0100, 0x1B, false},
                      KeyCase{0, 0x0102, 0x1B, false},   // WM_CHAR
                      KeyCase{0, 0x0106, 0x1B, false})); // WM_SYSCHAR

}  // namespace
