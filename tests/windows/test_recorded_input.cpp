#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "recorder/RecordedInput.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

struct MouseCallCase {
    const char* name;
    int nCode;
    WPARAM message;
    bool hasData;
    std::optional<std::int32_t> action;
};

class MouseHookEventTest : public ::testing::TestWithParam<MouseCallCase> {};

TEST_P(MouseHookEventTest, RecordsTheFiveMessagesAtTheHooksPointTimedFromTheStart) {
    const MouseCallCase c = GetParam();
    MSLLHOOKSTRUCT data{};
    data.pt = POINT{-1270, 845};
    // Two seconds before now, on the recording clock.
    const std::int64_t startNs = RecordingClockNs() - 2000 * kNsPerMs;
    const std::int64_t before = RecordingClockNs();
    const auto event = MouseHookEvent(c.nCode, c.message, c.hasData ? reinterpret_cast<LPARAM>(&data) : 0, startNs);
    const std::int64_t after = RecordingClockNs();
    ASSERT_EQ(event.has_value(), c.action.has_value());
    if (!event) return;
    EXPECT_EQ(event->action, *c.action);
    EXPECT_EQ(event->x, -1270);
    EXPECT_EQ(event->y, 845);
    EXPECT_GE(event->time, (before - startNs) / kNsPerMs);
    EXPECT_LE(event->time, (after - startNs) / kNsPerMs);
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, MouseHookEventTest,
    ::testing::Values(MouseCallCase{"move", HC_ACTION, WM_MOUSEMOVE, true, MouseAction::Move},
                      MouseCallCase{"left_down", HC_ACTION, WM_LBUTTONDOWN, true, MouseAction::LeftDown},
                      MouseCallCase{"left_up", HC_ACTION, WM_LBUTTONUP, true, MouseAction::LeftUp},
                      MouseCallCase{"right_down", HC_ACTION, WM_RBUTTONDOWN, true, MouseAction::RightDown},
                      MouseCallCase{"right_up", HC_ACTION, WM_RBUTTONUP, true, MouseAction::RightUp},
                      MouseCallCase{"middle_down", HC_ACTION, WM_MBUTTONDOWN, true, std::nullopt},
                      MouseCallCase{"wheel", HC_ACTION, WM_MOUSEWHEEL, true, std::nullopt},
                      MouseCallCase{"not_an_action", 3, WM_LBUTTONDOWN, true, std::nullopt},
                      MouseCallCase{"no_data", HC_ACTION, WM_LBUTTONDOWN, false, std::nullopt}),
    [](const ::testing::TestParamInfo<MouseCallCase>& info) { return std::string(info.param.name); });

struct KeyCallCase {
    const char* name;
    int nCode;
    WPARAM message;
    DWORD vkCode;
    bool hasData;
    bool stops;
};

class StopKeyCallTest : public ::testing::TestWithParam<KeyCallCase> {};

TEST_P(StopKeyCallTest, OnlyAnEscPressStops) {
    const KeyCallCase c = GetParam();
    KBDLLHOOKSTRUCT data{};
    data.vkCode = c.vkCode;
    EXPECT_EQ(IsStopKeyCall(c.nCode, c.message, c.hasData ? reinterpret_cast<LPARAM>(&data) : 0), c.stops);
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, StopKeyCallTest,
    ::testing::Values(KeyCallCase{"esc_down", HC_ACTION, WM_KEYDOWN, VK_ESCAPE, true, true},
                      KeyCallCase{"esc_down_with_alt", HC_ACTION, WM_SYSKEYDOWN, VK_ESCAPE, true, true},
                      KeyCallCase{"esc_up", HC_ACTION, WM_KEYUP, VK_ESCAPE, true, false},
                      KeyCallCase{"other_key", HC_ACTION, WM_KEYDOWN, 'A', true, false},
                      KeyCallCase{"not_an_action", 3, WM_KEYDOWN, VK_ESCAPE, true, false},
                      KeyCallCase{"no_data", HC_ACTION, WM_KEYDOWN, VK_ESCAPE, false, false}),
    [](const ::testing::TestParamInfo<KeyCallCase>& info) { return std::string(info.param.name); });

}  // namespace
