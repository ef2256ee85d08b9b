/*
 * Compares the text ExportXdotool makes of small mouse scripts with the exact xdotool script
 * expected, and checks the scripts it must refuse with a ToolError. Events go in as time in ms, x,
 * y and action, wrapped with a script number in a NumberedScript. They come out as sleep,
 * mousemove, mousedown and mouseup lines.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mevtool/ToolError.h"
#include "mevtool/forms/XdotoolFormat.h"

namespace {

using ::testing::HasSubstr;

TEST(XdotoolExport, WritesMovesButtonsAndExactPauses) {
    // Each pause is the difference of two neighbouring times in seconds: 2250 - 1007 gives "sleep
    // 1.243". The first event gets no sleep although its time is 1000, because nothing comes
    // before it.
    const MouseScript events{
        {1000, 10, 20, MouseAction::Move},
        {1000, 10, 20, MouseAction::LeftDown},  // no pause, and already there
        {1007, 10, 20, MouseAction::LeftUp},
        {2250, -5, 30, MouseAction::Move},      // negative: needs "--"
        {2251, 40, -1, 0x20},                   // a value that only moves
        {14251, 40, -1, MouseAction::RightDown},
        {14311, 41, 2, MouseAction::RightUp},
        {14320, 41, 7, MouseAction::Move},      // in y alone
        {14330, 45, 7, MouseAction::Move},      // in x alone
    };
    // A mousemove appears only where the position changes. The button going up at 41,2 changes
    // both, so its lines come in the order sleep, mousemove, mouseup.
    EXPECT_EQ(ExportXdotool({NumberedScript{3, &events}}),
              "#!/usr/bin/xdotool\n"
              "# script 3, 9 events: replay with \"xdotool FILE\"\n"
              "mousemove 10 20\n"
              "mousedown 1\n"
              "sleep 0.007\n"
              "mouseup 1\n"
              "sleep 1.243\n"
              "mousemove -- -5 30\n"
              "sleep 0.001\n"
              "mousemove -- 40 -1\n"
              "sleep 12.000\n"
              "mousedown 3\n"
              "sleep 0.060\n"
              "mousemove 41 2\n"
              "mouseup 3\n"
              "sleep 0.009\n"
              "mousemove 41 7\n"
              "sleep 0.010\n"
              "mousemove 45 7\n");
}

TEST(XdotoolExport, CountsPausesAcrossTheTimeWrapAsPlaybackDoes) {
    // The first time is 47 ms below the largest 32-bit value and the second 52 ms above the
    // smallest, so with the step across the wrap the pause is 47 + 1 + 52 = 100 ms.
    const MouseScript events{{2147483600, 1, 1, MouseAction::Move}, {-2147483596, 2, 2, MouseAction::Move}};
    EXPECT_EQ(ExportXdotool({NumberedScript{1, &events}}),
              "#!/usr/bin/xdotool\n# script 1, 2 events: replay with \"xdotool FILE\"\n"
              "mousemove 1 1\nsleep 0.100\nmousemove 2 2\n");
}

TEST(XdotoolExport, RefusesWhatXdotoolCannotPlay) {
    // The time 55 is above the first event's 50 and below the second's 60, so a check against the
    // start of the script alone would miss it. The message counts events from 1.
    const MouseScript back{{50, 0, 0, 0}, {60, 0, 0, 0}, {55, 0, 0, 0}};
    EXPECT_THAT([&] { ExportXdotool({NumberedScript{2, &back}}); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("script 2, event 3: its time is below")));
    // The same valid script is passed twice, so only the number of scripts can be the cause of the
    // refusal.
    const MouseScript one{{0, 0, 0, 0}};
    EXPECT_THAT([&] { ExportXdotool({NumberedScript{1, &one}, NumberedScript{2, &one}}); },
                ::testing::ThrowsMessage<ToolError>(HasSubstr("holds one script; this file has 2")));
    EXPECT_THROW(ExportXdotool({}), ToolError);
}

}  // namespace
