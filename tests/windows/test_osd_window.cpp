#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/UniqueOwner.h"
#include "osd/OsdLayout.h"
#include "osd/OsdWindow.h"
#include "tests/windows/DialogTestSupport.h"

namespace {

// The caption fetches the metrics with cbSize 504, the structure's full size.
static_assert(sizeof(NONCLIENTMETRICSW) == 504, "NONCLIENTMETRICSW without iPaddedBorderWidth");

// Pumps the thread's messages until `done` holds or `timeoutMs` has passed; returns the
// milliseconds it took.
DWORD PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    MSG message;
    // The condition is tested before the first pump, so one that already holds returns at once.
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps past
    // zero.
    while (!done() && ::GetTickCount() - start < timeoutMs) {
        // Empties the queue before `done` is looked at again. Messages go straight to dispatch,
        // without the framework's pre-translation.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(1);
    }
    return ::GetTickCount() - start;
}

void PumpFor(DWORD ms) {
    // A condition that never holds makes PumpUntil use up the whole time.
    PumpUntil([] { return false; }, ms);
}

int DpiOf(HWND hwnd) {
    HDC dc = ::GetDC(hwnd);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(hwnd, dc);
    return dpi;
}

// A size given at 96 DPI on a screen of `dpi`: scaled in single precision and truncated
// toward zero, worked out here apart from the caption's own arithmetic.
int Scaled(int pixelsAt96, int dpi) {
    const float scale = static_cast<float>(dpi) / 96.0f;
    // At 120 DPI the scale is 1.25, so 35 becomes 43.75 and is cut to 43, while 8 becomes exactly
    // 10.
    return static_cast<int>(static_cast<float>(pixelsAt96) * scale);
}

// The text's extent in the caption's font, built independently of the class: the menu font
// with only its height replaced by the scaled font size, as a character height.
SIZE CaptionTextExtent(HWND hwnd, const std::wstring& text, int fontSize) {
    HDC dc = ::GetDC(hwnd);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns void.
    EXPECT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    LOGFONTW logFont = metrics.lfMenuFont;
    // A negative height asks for the character height; a positive one would be taken as the cell
    // height, which includes the internal leading, and give a smaller font.
    logFont.lfHeight = -Scaled(fontSize, ::GetDeviceCaps(dc, LOGPIXELSX));
    HFONT font = ::CreateFontIndirectW(&logFont);
    // The earlier font is kept so that it can be selected back before the new one is deleted; a
    // font must not be deleted while a device context holds it.
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
    ::ReleaseDC(hwnd, dc);
    return extent;
}

RECT PrimaryWorkArea() {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    // The work area leaves out the taskbar, so its left and top need not be 0, and the callers use
    // all four edges.
    return info.rcWork;
}

RECT WindowRect(HWND hwnd) {
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    return rect;
}

LONG ExStyle(HWND hwnd) { return ::GetWindowLongW(hwnd, GWL_EXSTYLE); }

// Respectively: no taskbar button, no activation by a click, a window-wide alpha, and mouse input
// that falls through to what lies below.
constexpr LONG kCaptionExStyles = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT;

// A caption that notes the activation messages it gets and when it is deleted.
class ObservedOsd : public COsdWindow {
public:
    // The flag must outlive the caption, because the destructor writes through this pointer.
    explicit ObservedOsd(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~ObservedOsd() override {
        if (m_deleted != nullptr) *m_deleted = true;
    }

    std::vector<UINT> m_activationMessages;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // WM_NCACTIVATE with FALSE reports the loss of activation, so only TRUE counts as getting
        // it.
        if (message == WM_ACTIVATE || message == WM_SETFOCUS || message == WM_MOUSEACTIVATE ||
            (message == WM_NCACTIVATE && wParam != FALSE)) {
            m_activationMessages.push_back(message);
        }
        // Noted messages still reach the class, so watching does not change how the caption
        // behaves.
        return COsdWindow::WindowProc(message, wParam, lParam);
    }

private:
    bool* m_deleted;
};

LRESULT CALLBACK ForegroundProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only a window marked with the property ends its message loop. On the test's own thread a
    // posted quit message would stay in the queue for whatever pumps next.
    if (message == WM_DESTROY && ::GetPropW(hwnd, L"OsdTestOwnThread") != nullptr) ::PostQuitMessage(0);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateForegroundWindow(bool ownThread) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ForegroundProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    // The class stays registered after the first call. Later registrations fail, which does no
    // harm, as the window is then created from the existing class.
    wc.lpszClassName = L"OsdTestForeground";
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"Osd test foreground", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                  100, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    // Any non-null value serves as the mark; ForegroundProc only tests whether the property is
    // there.
    if (ownThread) ::SetPropW(hwnd, L"OsdTestOwnThread", hwnd);
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    return hwnd;
}

// A plain window that holds the activation while the caption is shown: of this thread, or of
// a thread of its own, as another program's window would be.
class ForegroundWindow {
public:
    explicit ForegroundWindow(bool ownThread) : m_ownThread(ownThread) {
        if (ownThread) {
            m_ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
            m_thread.reset(::CreateThread(nullptr, 0, &ForegroundWindow::Run, this, 0, nullptr));
            ::WaitForSingleObject(m_ready.get(), 5000);
        } else {
            m_hwnd = CreateForegroundWindow(false);
        }
        PumpUntil([this] { return ::GetForegroundWindow() == m_hwnd; }, 2000);
    }
    ~ForegroundWindow() {
        if (m_ownThread) {
            ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
            ::WaitForSingleObject(m_thread.get(), 5000);
        } else {
            ::DestroyWindow(m_hwnd);
        }
    }
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
    HWND get() const { return m_hwnd; }

private:
    static DWORD WINAPI Run(void* context) {
        auto* self = static_cast<ForegroundWindow*>(context);
        self->m_hwnd = CreateForegroundWindow(true);
        ::SetEvent(self->m_ready.get());
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return 0;
    }

    bool m_ownThread;
    HWND m_hwnd = nullptr;
    UniqueHandle m_ready;
    UniqueHandle m_thread;
};

class OsdWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testApp.m_pMainWnd = nullptr; }

    // Where the caption must stand for `text` on the primary monitor, worked out here from
    // the text measured in the caption font: 8 px (at 96 DPI) on each side of the text, as
    // wide as the work area at most, centred, its bottom edge 60 px (at 96 DPI) above the
    // work area's, and kept inside the work area, its left and top edges first.
    OsdPlacement ExpectedPlacement(const std::wstring& text) const {
        // For a 300 by 40 text at 96 DPI and a work area of 1920 by 1040 from the origin: the
        // width is 300 + 16 = 316, x is 960 - 158 = 802, and y is 1040 - 40 - 60 = 940, which puts
        // the bottom edge at 980.
        const int dpi = DpiOf(osd.m_hWnd);
        // 35 here and 60 below are the class defaults, so this holds only for a caption whose font
        // size and bottom margin were left alone.
        const SIZE extent = CaptionTextExtent(osd.m_hWnd, text, 35);
        const RECT work = PrimaryWorkArea();
        const int width = std::min<int>(extent.cx + 2 * Scaled(8, dpi), work.right - work.left);
        const int height = extent.cy;
        int x = (work.left + work.right) / 2 - width / 2;
        const float scale = static_cast<float>(dpi) / 96.0f;
        int y = static_cast<int>(static_cast<float>(work.bottom - height) - 60.0f * scale);
        // The left limit is applied last and so wins over the right one; the top wins over the
        // bottom in the same way.
        x = std::max<int>(std::min<int>(x, work.right - width), work.left);
        y = std::max<int>(std::min<int>(y, work.bottom - height), work.top);
        return OsdPlacement{x, y, width, height};
    }

    void ExpectAt(const OsdPlacement& place) const {
        const RECT rect = WindowRect(osd.m_hWnd);
        EXPECT_EQ(rect.left, place.x);
        EXPECT_EQ(rect.top, place.y);
        EXPECT_EQ(rect.right - rect.left, place.width);
        EXPECT_EQ(rect.bottom - rect.top, place.height);
    }

    ObservedOsd osd;
};

TEST_F(OsdWindowTest, CreateOverlayMakesAHiddenZeroSizeClickThroughToolPopupAtAlpha180) {
    ASSERT_TRUE(osd.CreateOverlay());
    const HWND hwnd = osd.m_hWnd;
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(::IsWindowVisible(hwnd));

    const RECT rect = WindowRect(hwnd);
    // The window gets its size only from the layout done for a text.
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);

    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_CHILD));
    const LONG exStyle = ExStyle(hwnd);
    // Compared with the whole mask, since a plain bit test would pass with just one of the four
    // styles set.
    EXPECT_EQ(exStyle & kCaptionExStyles, kCaptionExStyles);
    // Topmost only from its first layout; no taskbar button.
    EXPECT_FALSE(exStyle & (WS_EX_TOPMOST | WS_EX_APPWINDOW));
    // For a popup GetParent returns the owner, so both calls must find none.
    EXPECT_EQ(::GetParent(hwnd), nullptr);
    EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), nullptr);

    COLORREF key = 0x12345678;
    // Alpha and flags start at values other than the expected ones, so the checks cannot pass on
    // untouched variables.
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 180);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    EXPECT_TRUE(osd.m_text.empty());
}

TEST_F(OsdWindowTest, ConstructedWithTheClassDefaultsAndNoWindow) {
    const COsdWindow fresh;
    EXPECT_EQ(fresh.m_hWnd, nullptr);
    EXPECT_TRUE(fresh.m_text.empty());
    EXPECT_EQ(fresh.m_durationMs, 800);
    EXPECT_EQ(fresh.m_textColor, RGB(255, 255, 255));
    EXPECT_FALSE(fresh.m_autoDelete);
    EXPECT_EQ(fresh.m_fontSize, 35);
    EXPECT_EQ(fresh.m_bottomMargin, 60);
}

struct ShownTextCase {
    const char* name;
    const wchar_t* text;
};

void PrintTo(const ShownTextCase& c, std::ostream* os) { *os << c.name; }

class OsdShowTextTest : public OsdWindowTest, public ::testing::WithParamInterface<ShownTextCase> {};

TEST_P(OsdShowTextTest, ShowsTopmostAtTheLayoutOfTheMeasuredText) {
    const std::wstring text = GetParam().text;
    ASSERT_TRUE(osd.CreateOverlay());
    // No hide timer is started for 0, so the caption is still up when it is measured.
    osd.m_durationMs = 0;
    osd.ShowText(text);
    PumpFor(100);

    const HWND hwnd = osd.m_hWnd;
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(ExStyle(hwnd) & WS_EX_TOPMOST);
    EXPECT_EQ(osd.m_text, text);
    ExpectAt(ExpectedPlacement(text));

    // The same numbers worked out by hand: the text plus a scaled margin on each side, the
    // text's height, centred, with the scaled bottom margin under it.
    const float scale = static_cast<float>(DpiOf(hwnd)) / 96.0f;
    const SIZE extent = CaptionTextExtent(hwnd, text, 35);
    const RECT work = PrimaryWorkArea();
    const RECT rect = WindowRect(hwnd);
    // At 120 DPI the margin is 10 pixels a side, so the window is 20 wider than the text.
    EXPECT_EQ(rect.right - rect.left, extent.cx + 2 * static_cast<int>(8.0f * scale));
    EXPECT_EQ(rect.bottom - rect.top, extent.cy);
    EXPECT_EQ(work.bottom - rect.bottom, static_cast<int>(60.0f * scale));
    EXPECT_EQ(rect.left, (work.left + work.right) / 2 - (rect.right - rect.left) / 2);
    // At least as tall as the font's character height.
    EXPECT_GE(rect.bottom - rect.top, static_cast<int>(35.0f * scale));
}

INSTANTIATE_TEST_SUITE_P(Texts, OsdShowTextTest,
                         ::testing::Values(ShownTextCase{"RecordingCaption", L"REC (Esc to stop)"},
                                           ShownTextCase{"PlaybackCaption", L"Play (Esc to stop)"},
                                           ShownTextCase{"OneLetter", L"W"}),
                         [](const ::testing::TestParamInfo<ShownTextCase>& info) {
                             return std::string(info.param.name);
                         });

class OsdActivationTest : public OsdWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // Creates the caption while `other` holds the activation; the creation itself may
    // activate it for a moment, so that is settled before the checks start.
    void CreateBehind(const ForegroundWindow& other) {
        ASSERT_TRUE(osd.CreateOverlay());
        PumpFor(50);
        Reactivate(other);
        osd.m_durationMs = 0;
    }

    void Reactivate(const ForegroundWindow& other) {
        ::SetForegroundWindow(other.get());
        PumpUntil([&other] { return ::GetForegroundWindow() == other.get(); }, 2000);
        ASSERT_EQ(::GetForegroundWindow(), other.get());
        // Drops what the caption received while the activation was being handed back, so only
        // later messages count.
        osd.m_activationMessages.clear();
    }

    void ExpectActivationKeptBy(const ForegroundWindow& other, const char* step) {
        // The foreground window is system-wide, while the active and focus windows are those of
        // the calling thread. When the other window lives on its own thread these two can be null
        // here, so they are only required not to be the caption.
        EXPECT_EQ(::GetForegroundWindow(), other.get()) << step;
        EXPECT_NE(::GetActiveWindow(), osd.m_hWnd) << step;
        EXPECT_NE(::GetFocus(), osd.m_hWnd) << step;
        // The streamed text is evaluated only when the check fails, and then the vector has a
        // first element for front().
        EXPECT_TRUE(osd.m_activationMessages.empty()) << step << ": the caption got message 0x" << std::hex
                                                      << osd.m_activationMessages.front();
    }
};

TEST_P(OsdActivationTest, ShowTextAgainAndLayoutWhileShownLeaveTheActivationWhereItIs) {
    ForegroundWindow other(GetParam());
    CreateBehind(other);
    osd.ShowText(L"REC (Esc to stop)");
    PumpFor(100);
    ASSERT_TRUE(osd.IsWindowVisible());
    // Settles any activation caused by the first show, so that this test judges only the second
    // ShowText and the layout.
    Reactivate(other);

    osd.ShowText(L"Play (Esc to stop)");
    PumpFor(200);
    ExpectActivationKeptBy(other, "ShowText while shown");
    osd.UpdateLayout();
    PumpFor(100);
    ExpectActivationKeptBy(other, "UpdateLayout");
}

// Under Wine, showing the caption with SW_SHOW makes it the active and foreground window
// despite WS_EX_NOACTIVATE, whichever thread held the activation.
TEST_P(OsdActivationTest, FirstShowTextLeavesTheActivationWhereItIs) {
    ForegroundWindow other(GetParam());
    CreateBehind(other);
    osd.ShowText(L"REC (Esc to stop)");
    PumpFor(200);
    ASSERT_TRUE(osd.IsWindowVisible());
    // Unlike the test above, nothing hands the activation back after the show, so the first show
    // itself is judged.
    ExpectActivationKeptBy(other, "first ShowText");
}

// The window holding the activation belongs to another thread (as another program's would)
// or to the caption's own thread (as the main dialog does).
INSTANTIATE_TEST_SUITE_P(Holders, OsdActivationTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names may hold only letters, digits and underscores; these
                             // replace the default index.
                             return std::string(info.param ? "OtherThread" : "SameThread");
                         });

struct CleaningCase {
    const char* name;
    const wchar_t* shown;
    const wchar_t* stored;
};

void PrintTo(const CleaningCase& c, std::ostream* os) { *os << c.name; }

class OsdCleaningTest : public OsdWindowTest, public ::testing::WithParamInterface<CleaningCase> {};

TEST_P(OsdCleaningTest, ShowTextStoresAndLaysOutTheCleanedText) {
    ASSERT_TRUE(osd.CreateOverlay());
    osd.m_durationMs = 0;
    osd.ShowText(GetParam().shown);
    // Checked without pumping: the text is stored, laid out and shown before ShowText returns.
    EXPECT_EQ(osd.m_text, GetParam().stored);
    EXPECT_TRUE(osd.IsWindowVisible());
    // Laid out for the cleaned text: what is measured is what is stored.
    ExpectAt(ExpectedPlacement(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OsdCleaningTest,
    ::testing::Values(CleaningCase{"CrLfBetweenTwoLetters", L"A\r\nB", L"AB"},
                      CleaningCase{"LoneLfAndLoneCr", L"A\nB\rC", L"ABC"},
                      CleaningCase{"SpacesAndTabsAtBothEnds", L" \t REC (Esc to stop)\t  ", L"REC (Esc to stop)"},
                      CleaningCase{"BreaksAndSpacesAtTheEndsButInnerSpacesKept", L"\r\n  Play  now \n", L"Play  now"},
                      CleaningCase{"CleanTextKeptAsItIs", L"REC (Esc to stop)", L"REC (Esc to stop)"}),
    [](const ::testing::TestParamInfo<CleaningCase>& info) { return std::string(info.param.name); });

TEST_F(OsdWindowTest, ShowTextBeforeCreateOverlayOnlyStoresTheText) {
    osd.ShowText(L"  A\r\nB ");
    EXPECT_EQ(osd.m_text, L"AB");
    EXPECT_EQ(osd.m_hWnd, nullptr);
    // No timer was started for a window that does not exist.
    bool timerSeen = false;
    const DWORD start = ::GetTickCount();
    MSG message;
    // 1200 ms is longer than the default delay of 800 ms, so a timer started by ShowText would
    // have fired by then. The null window in the peek also lets timers that belong to no window
    // through.
    while (!timerSeen && ::GetTickCount() - start < 1200) {
        if (::PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) timerSeen = true;
        ::Sleep(5);
    }
    EXPECT_FALSE(timerSeen);

    // Creating the window afterwards does not show the stored text.
    ASSERT_TRUE(osd.CreateOverlay());
    PumpFor(100);
    EXPECT_FALSE(osd.IsWindowVisible());
    EXPECT_EQ(osd.m_text, L"AB");
}

TEST_F(OsdWindowTest, SecondShowTextLaysTheWindowOutAgainForTheNewText) {
    ASSERT_TRUE(osd.CreateOverlay());
    osd.m_durationMs = 0;
    osd.ShowText(L"REC");
    PumpFor(50);
    const RECT first = WindowRect(osd.m_hWnd);
    ExpectAt(ExpectedPlacement(L"REC"));

    const std::wstring longer = L"Play (Esc to stop) with a longer caption";
    osd.ShowText(longer);
    PumpFor(50);
    EXPECT_TRUE(osd.IsWindowVisible());
    EXPECT_EQ(osd.m_text, longer);
    const RECT second = WindowRect(osd.m_hWnd);
    ExpectAt(ExpectedPlacement(longer));
    // The caption is centred with a fixed bottom margin, so a longer text moves the left edge
    // further left while the bottom edge stays.
    EXPECT_GT(second.right - second.left, first.right - first.left);
    EXPECT_LT(second.left, first.left);
    EXPECT_EQ(second.bottom, first.bottom);
}

TEST_F(OsdWindowTest, TextWiderThanTheWorkAreaGetsAWindowAsWideAsTheWorkAreaAtItsLeftEdge) {
    ASSERT_TRUE(osd.CreateOverlay());
    osd.m_durationMs = 0;
    std::wstring wide;
    // Measured rather than assumed, so the text is too wide at any screen size or DPI.
    while (CaptionTextExtent(osd.m_hWnd, wide, osd.m_fontSize).cx <= PrimaryWorkArea().right - PrimaryWorkArea().left)
        wide += L"REC (Esc to stop) ";
    // Ends the text in a letter: ShowText would trim the trailing space, and the stored text would
    // then differ from the one measured.
    wide += L"end";
    osd.ShowText(wide);
    const RECT work = PrimaryWorkArea();
    const RECT rect = WindowRect(osd.m_hWnd);
    // The width is capped at the work area, which leaves centring no room, so both edges meet
    // those of the work area.
    EXPECT_EQ(rect.left, work.left);
    EXPECT_EQ(rect.right, work.right);
    ExpectAt(ExpectedPlacement(wide));
}

struct DurationCase {
    const char* name;
    int durationMs;
    bool hides;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class OsdDurationTest : public OsdWindowTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(OsdDurationTest, HidesItselfAfterThePositiveDelayAndOtherwiseStays) {
    ASSERT_TRUE(osd.CreateOverlay());
    osd.m_durationMs = GetParam().durationMs;
    osd.ShowText(L"REC (Esc to stop)");
    const HWND hwnd = osd.m_hWnd;

    PumpFor(300);
    // Shows that a later hide comes from the delay and that the caption was really up before it.
    ASSERT_TRUE(::IsWindowVisible(hwnd)) << "hidden after 300 ms";
    // With the 300 ms already pumped this watches for 3000 ms in all, the time within which 0 and
    // -1 must not hide the caption.
    const DWORD waited = PumpUntil([hwnd] { return !::IsWindowVisible(hwnd); }, 2700);
    if (GetParam().hides) {
        const DWORD sinceShow = 300 + waited;
        EXPECT_FALSE(::IsWindowVisible(hwnd));
        // The bounds lie well to either side of 800 ms, because timer messages have low priority
        // and can arrive late.
        EXPECT_GE(sinceShow, 500u);
        EXPECT_LT(sinceShow, 3000u);
        // Hidden, not destroyed.
        EXPECT_TRUE(::IsWindow(hwnd));
    } else {
        EXPECT_TRUE(::IsWindowVisible(hwnd)) << "hidden after " << 300 + waited << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, OsdDurationTest,
                         ::testing::Values(DurationCase{"Positive800msHides", 800, true},
                                           DurationCase{"ZeroStays", 0, false},
                                           DurationCase{"NegativeStays", -1, false}),
                         [](const ::testing::TestParamInfo<DurationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OsdWindowTest, SecondShowTextRestartsTheHideDelay) {
    ASSERT_TRUE(osd.CreateOverlay());
    // Had the first timer kept its own deadline, it would have hidden the caption at 800 ms,
    // before the check at 900 ms.
    osd.m_durationMs = 800;
    osd.ShowText(L"REC");
    const HWND hwnd = osd.m_hWnd;
    PumpFor(500);
    ASSERT_TRUE(::IsWindowVisible(hwnd));
    osd.ShowText(L"Play");
    // 900 ms after the first call, 400 ms after the second.
    PumpFor(400);
    EXPECT_TRUE(::IsWindowVisible(hwnd)) << "the first call's timer still ran";
    PumpUntil([hwnd] { return !::IsWindowVisible(hwnd); }, 3000);
    EXPECT_FALSE(::IsWindowVisible(hwnd));
}

TEST_F(OsdWindowTest, HidingBeforeTheTimerLeavesTheTimerRunning) {
    ASSERT_TRUE(osd.CreateOverlay());
    osd.m_durationMs = 800;
    osd.ShowText(L"REC");
    const HWND hwnd = osd.m_hWnd;
    osd.ShowWindow(SW_HIDE);
    PumpFor(100);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // Shown again through the system call and not through ShowText, so no new timer has been
    // started and the hide awaited below can come only from the first one.
    ASSERT_TRUE(::IsWindowVisible(hwnd));
    PumpUntil([hwnd] { return !::IsWindowVisible(hwnd); }, 3000);
    EXPECT_FALSE(::IsWindowVisible(hwnd)) << "the pending timer was cancelled by the hide";
}

struct KeyCase {
    const char* name;
    UINT message;
    WPARAM key;
    BOOL eaten;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class OsdKeyFilterTest : public OsdWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(OsdKeyFilterTest, EatsOnlyEscAndEnterKeyDowns) {
    ASSERT_TRUE(osd.CreateOverlay());
    MSG message{};
    message.hwnd = osd.m_hWnd;
    message.message = GetParam().message;
    message.wParam = GetParam().key;
    // A repeat count of 1, as a single key press carries.
    message.lParam = 1;
    EXPECT_EQ(osd.PreTranslateMessage(&message), GetParam().eaten);
    // The thread's pump offers it the same way.
    EXPECT_EQ(AfxPreTranslateMessage(&message), GetParam().eaten);
}

INSTANTIATE_TEST_SUITE_P(Keys, OsdKeyFilterTest,
                         ::testing::Values(KeyCase{"EscKeyDownEaten", WM_KEYDOWN, VK_ESCAPE, TRUE},
                                           KeyCase{"EnterKeyDownEaten", WM_KEYDOWN, VK_RETURN, TRUE},
                                           KeyCase{"LetterKeyDownPassed", WM_KEYDOWN, 'A', FALSE},
                                           KeyCase{"SpaceKeyDownPassed", WM_KEYDOWN, VK_SPACE, FALSE},
                                           KeyCase{"TabKeyDownPassed", WM_KEYDOWN, VK_TAB, FALSE},
                                           KeyCase{"EscKeyUpPassed", WM_KEYUP, VK_ESCAPE, FALSE},
                                           KeyCase{"EnterKeyUpPassed", WM_KEYUP, VK_RETURN, FALSE},
                                           KeyCase{"EscCharacterPassed", WM_CHAR, VK_ESCAPE, FALSE},
                                           KeyCase{"AltEnterSystemKeyDownPassed", WM_SYSKEYDOWN, VK_RETURN, FALSE}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(OsdWindowTest, AutoDeleteTimerDestroysTheWindowAndDeletesTheObject) {
    bool deleted = false;
    // Allocated with new because the caption deletes itself; a local object would be destroyed
    // twice.
    auto* caption = new ObservedOsd(&deleted);
    caption->m_autoDelete = TRUE;
    caption->m_durationMs = 300;
    ASSERT_TRUE(caption->CreateOverlay());
    caption->ShowText(L"REC (Esc to stop)");
    // The handle is copied while the object exists, as the caption must not be touched once the
    // timer has fired.
    const HWND hwnd = caption->m_hWnd;
    ASSERT_TRUE(::IsWindowVisible(hwnd));

    // Waits on the flag, which lives in the test, and not on a member of an object that may be
    // gone.
    const DWORD waited = PumpUntil([&deleted] { return deleted; }, 3000);
    EXPECT_TRUE(deleted) << "not deleted after " << waited << " ms";
    EXPECT_GE(waited, 150u);
    EXPECT_FALSE(::IsWindow(hwnd));
    // Frees the caption only when its own timer did not.
    if (!deleted) delete caption;
}

TEST_F(OsdWindowTest, WithoutAutoDeleteTheTimerOnlyHidesAndTheObjectStays) {
    bool deleted = false;
    {
        ObservedOsd caption(&deleted);
        caption.m_durationMs = 300;
        ASSERT_TRUE(caption.CreateOverlay());
        caption.ShowText(L"REC");
        const HWND hwnd = caption.m_hWnd;
        PumpUntil([hwnd] { return !::IsWindowVisible(hwnd); }, 3000);
        EXPECT_FALSE(::IsWindowVisible(hwnd));
        EXPECT_TRUE(::IsWindow(hwnd));
        // The hide has already happened here, so an object that deleted itself along with it would
        // have set the flag.
        EXPECT_FALSE(deleted);
        EXPECT_EQ(caption.m_hWnd, hwnd);
    }
    // The object's own destructor still goes, once.
    EXPECT_TRUE(deleted);
}

TEST_F(OsdWindowTest, DestructorDestroysTheWindow) {
    // Declared outside the block so that the handle can still be checked after the caption is
    // gone.
    HWND hwnd = nullptr;
    {
        COsdWindow caption;
        ASSERT_TRUE(caption.CreateOverlay());
        // Without a timer, only the destructor is left to remove the window.
        caption.m_durationMs = 0;
        caption.ShowText(L"REC");
        hwnd = caption.m_hWnd;
        ASSERT_TRUE(::IsWindow(hwnd));
    }
    EXPECT_FALSE(::IsWindow(hwnd));
}

}  // namespace
