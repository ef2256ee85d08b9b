// The progress line play and record show at a terminal: padded so a shorter line leaves nothing
// of a longer one behind, cleared when it goes, and shown at once or only after its first fifth
// of a second as the verb asks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mevtool/io/ProgressLine.h"

namespace {

// Hands out `texts` one call after another, then the last again; counts the calls.
struct Texts {
    std::vector<std::string> texts;
    std::atomic<std::size_t> calls{0};
    std::string Next() {
        const std::size_t call = calls.fetch_add(1);
        return texts[std::min(call, texts.size() - 1)];
    }
    void WaitForCalls(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls.load() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(calls.load(), count) << "the line was not rewritten in 10 s";
    }
};

TEST(ProgressLine, AShorterLineIsPaddedOverTheLongerAndTheLineIsClearedWhenItGoes) {
    Texts texts{{"event 10 of 10", "event 9", "event 9"}};
    std::ostringstream err;
    {
        ProgressLine line(err, [&texts] { return texts.Next(); }, ProgressLine::FirstShown::AtOnce);
        texts.WaitForCalls(2);
    }
    const std::string shown = err.str();
    const std::string blank(14, ' ');
    ASSERT_EQ(shown.rfind("\r" + blank + "\r"), shown.size() - 16) << shown;
    EXPECT_EQ(shown.substr(0, 30), "\revent 10 of 10\revent 9       ") << shown;
}

TEST(ProgressLine, AnEmptyTextLeavesTheLineAsItIs) {
    Texts texts{{"", "pass 1"}};
    std::ostringstream err;
    {
        ProgressLine line(err, [&texts] { return texts.Next(); }, ProgressLine::FirstShown::AtOnce);
        texts.WaitForCalls(2);
    }
    const std::string shown = err.str();
    EXPECT_EQ(shown.substr(0, 7), "\rpass 1") << shown;
}

TEST(ProgressLine, FirstShownAtOnceOrAfterAFifthOfASecond) {
    struct Case {
        ProgressLine::FirstShown first;
        std::string shown;
    };
    for (const Case& c : {Case{ProgressLine::FirstShown::AtOnce, "\rstarting in 3 s\r               \r"},
                          Case{ProgressLine::FirstShown::AfterAFifth, "\r\r"}}) {
        Texts texts{{"starting in 3 s"}};
        std::ostringstream err;
        {
            ProgressLine line(err, [&texts] { return texts.Next(); }, c.first);
            // Gone at once: only a line shown at once was shown at all.
            if (c.first == ProgressLine::FirstShown::AtOnce) texts.WaitForCalls(1);
        }
        EXPECT_EQ(err.str(), c.shown);
    }
}

TEST(ProgressLine, SecondsHaveOneDecimal) {
    EXPECT_EQ(SecondsText(0), "0.0 s");
    EXPECT_EQ(SecondsText(1234), "1.2 s");
    EXPECT_EQ(SecondsText(86400000), "86400.0 s");
}

}  // namespace
