#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/UniqueOwner.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A handle kind of the test's own: "none" is -1, so 0 is a handle like any other, and every
// close is written down. A close fails with ERROR_INVALID_HANDLE set, as a real one may.
std::vector<int> g_closed;
bool g_closeFails = false;

struct CountedPolicy {
    using Handle = int;
    static Handle Invalid() noexcept { return -1; }
    static bool Close(Handle handle) noexcept {
        g_closed.push_back(handle);
        ::SetLastError(ERROR_INVALID_HANDLE);
        return !g_closeFails;
    }
};
using Counted = UniqueOwner<CountedPolicy>;

class UniqueOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_closed.clear();
        g_closeFails = false;
    }
};

TEST_F(UniqueOwnerTest, ClosesWhatItHoldsOnceWhenItGoes) {
    {
        const Counted owner(0);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), 0);
        EXPECT_THAT(g_closed, IsEmpty());
    }
    EXPECT_THAT(g_closed, ElementsAre(0));
}

TEST_F(UniqueOwnerTest, HoldingTheInvalidValueIsHoldingNothing) {
    {
        const Counted empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), -1);
        const Counted invalid(-1);
        EXPECT_FALSE(invalid);
    }
    EXPECT_THAT(g_closed, IsEmpty());
}

TEST_F(UniqueOwnerTest, AMoveHandsTheHandleOverAndClosesWhatTheTargetHeld) {
    Counted first(7);
    Counted second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), 7);
    EXPECT_THAT(g_closed, IsEmpty());

    Counted third(8);
    third = std::move(second);
    EXPECT_EQ(second.get(), -1);
    EXPECT_EQ(third.get(), 7);
    EXPECT_THAT(g_closed, ElementsAre(8));

    Counted& same = third;
    third = std::move(same);
    EXPECT_EQ(third.get(), 7) << "a move onto itself closed the handle";
    EXPECT_THAT(g_closed, ElementsAre(8));
}

TEST_F(UniqueOwnerTest, ResetClosesTheOldHandleAndHoldsTheNew) {
    Counted owner(3);
    owner.reset(4);
    EXPECT_EQ(owner.get(), 4);
    EXPECT_THAT(g_closed, ElementsAre(3));
    owner.reset();
    EXPECT_FALSE(owner);
    EXPECT_THAT(g_closed, ElementsAre(3, 4));
    owner.reset();
    EXPECT_THAT(g_closed, ElementsAre(3, 4));
}

TEST_F(UniqueOwnerTest, ReleaseHandsTheHandleToTheCallerWithoutClosingIt) {
    {
        Counted owner(5);
        EXPECT_EQ(owner.release(), 5);
        EXPECT_FALSE(owner);
    }
    EXPECT_THAT(g_closed, IsEmpty());
}

// A failure's cause is read after the clean-up on the way out of it.
TEST_F(UniqueOwnerTest, ResetAndTheEndOfTheOwnerKeepTheThreadsLastError) {
    g_closeFails = true;
    Counted owner(1);
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    owner.reset(2);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    {
        const Counted going(std::move(owner));
        ::SetLastError(ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_THAT(g_closed, ElementsAre(1, 2));
}

TEST_F(UniqueOwnerTest, CloseReportsTheSystemsAnswerAndItsError) {
    Counted closing(1);
    EXPECT_TRUE(closing.close());
    EXPECT_FALSE(closing);
    g_closeFails = true;
    Counted failing(2);
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(failing.close());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(failing);
    EXPECT_TRUE(failing.close()) << "nothing held, nothing to fail";
    EXPECT_THAT(g_closed, ElementsAre(1, 2));
}

// The real kinds: each one's "none", and each one's close doing what the system's does.

TEST(UniqueOwnerKinds, AFileHandleIsNoneAtInvalidHandleValueTheOthersAtNull) {
    EXPECT_EQ(UniqueFileHandle().get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(UniqueFileHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(UniqueHandle().get(), nullptr);
    EXPECT_FALSE(UniqueHandle(nullptr));
    EXPECT_EQ(UniqueHook().get(), nullptr);
    EXPECT_FALSE(UniqueHook(nullptr));
}

bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

TEST(UniqueOwnerKinds, AnEventIsClosedWhenItsOwnerGoes) {
    HANDLE event = nullptr;
    {
        const UniqueHandle owner(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(owner);
        event = owner.get();
        EXPECT_TRUE(IsOpenHandle(event));
    }
    EXPECT_FALSE(IsOpenHandle(event));
}

// Opened without sharing, so a second opener can tell whether the first handle is still open.
HANDLE OpenAlone(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(UniqueOwnerKinds, AFileIsClosedWhenItsOwnerIsReset) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path =
        std::wstring(folder) + L"pelagon-owner-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    UniqueFileHandle owner(OpenAlone(path));
    ASSERT_TRUE(owner);
    {
        const UniqueFileHandle second(OpenAlone(path));
        EXPECT_FALSE(second) << "the file was open twice although neither shares it";
    }
    owner.reset();
    {
        const UniqueFileHandle again(OpenAlone(path));
        EXPECT_TRUE(again) << "the owner's reset left the file open";
    }
    ::DeleteFileW(path.c_str());
}

LRESULT CALLBACK PassKey(int nCode, WPARAM wParam, LPARAM lParam) {
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TEST(UniqueOwnerKinds, AHookIsRemovedWhenItsOwnerIsReset) {
    UniqueHook owner(::SetWindowsHookExW(WH_KEYBOARD_LL, &PassKey, nullptr, 0));
    ASSERT_TRUE(owner);
    const HHOOK hook = owner.get();
    owner.reset();
    EXPECT_FALSE(owner);
    // A hook still installed could be removed now.
    EXPECT_FALSE(::UnhookWindowsHookEx(hook)) << "the hook was left installed";
}

}  // namespace
