#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/WinApp.h"
#include "framework/MessageBox.h"
#include "tests/windows/DialogTestSupport.h"

namespace {

std::wstring WindowText(HWND hwnd) {
    // Zero-filled, so a failed call gives an empty string; a text of more than 255 characters is
    // cut.
    wchar_t text[256] = {};
    ::GetWindowTextW(hwnd, text, 256);
    return text;
}

std::wstring ClassName(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

struct ExpectedControl {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    // The right and bottom members hold a size, not an edge: {7, 7, 145, 14} is 145 units wide and
    // so ends at 152.
    RECT dialogUnits;  // x, y, width, height
    bool visible;
};

// The main dialog's controls in template (and tab) order.
const ExpectedControl kMainControls[] = {
    {IDOK, L"Button", L"Quit", {264, 194, 50, 14}, true},
    {IDC_RECORD, L"Button", L"Record new Mouse script", {7, 7, 145, 14}, true},
    {IDC_SCRIPT_LIST, L"ListBox", L"", {7, 38, 147, 97}, true},
    {IDC_PLAY_SELECTED, L"Button", L"Selected Script", {168, 35, 110, 14}, true},
    {IDC_LOOP_RANDOM, L"Button", L"Random Script", {171, 126, 110, 14}, false},
    {IDC_LOOP_SELECTED, L"Button", L"Selected Script", {171, 105, 109, 14}, false},
    {IDC_LOOP_LABEL, L"Static", L"Reapeat Playing", {172, 91, 53, 8}, false},
    {IDC_STATIC, L"Static", L"(Stop with ESC)", {176, 9, 51, 8}, true},
    {IDC_SAVE, L"Button", L"Save", {7, 164, 61, 14}, true},
    {IDC_LOAD, L"Button", L"Load", {77, 165, 73, 14}, true},
    {IDC_CLEAR_ALL, L"Button", L"Clear All", {7, 142, 62, 14}, true},
    {IDC_STATIC, L"Static", L"Play once", {168, 23, 32, 8}, true},
    {IDC_STATIC, L"Static", L"Mouse Script List", {7, 25, 54, 8}, true},
    {IDC_DELETE, L"Button", L"Delete", {78, 142, 69, 14}, true},
    {IDC_PLAY_RANDOM, L"Button", L"Random Script", {168, 57, 110, 14}, true},
    {IDC_WEBSITE, L"Button", L"pelagon.example.com", {7, 194, 200, 14}, true},
};

// ScriptOf(2, 3) gives three Move events that begin with 0, 10 and 20 and all carry 2 and -2, so
// scripts differ by marker as well as by length.
MouseScript ScriptOf(int marker, int events) {
    MouseScript script;
    for (int i = 0; i < events; ++i) script.push_back(MouseEvent{i * 10, marker, -marker, MouseAction::Move});
    return script;
}

// SendMessage returns only once the handler has run, so a test can check the outcome on its next
// line.
void Click(CPelagonDlg& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void SelectRowAsUser(CPelagonDlg& dlg, int row) {
    // Setting the selection from code sends no LBN_SELCHANGE, so the notification is sent by hand
    // to make the dialog react as it does to a user.
    dlg.m_list.SetCurSel(row);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCRIPT_LIST, LBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
}

std::vector<std::wstring> Rows(CPelagonDlg& dlg) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < dlg.m_list.GetCount(); ++i) rows.push_back(dlg.m_list.GetText(i));
    return rows;
}

TEST_F(MainDialogTest, ControlsStandWhereTheTemplatePutsThemInTabOrder) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        // The children are walked in Z order, which is also the tab order of a dialog, so a
        // control out of place fails the id check at its position.
        HWND child = ::GetWindow(d.m_hWnd, GW_CHILD);
        for (const ExpectedControl& want : kMainControls) {
            // Leaves the body at once, as the checks below need a window; RunInsideMainDialog then
            // reports that the body did not finish.
            ASSERT_NE(child, nullptr) << "missing control " << want.id;
            EXPECT_EQ(::GetDlgCtrlID(child), want.id);
            EXPECT_EQ(ClassName(child), want.className);
            if (want.id != IDC_SCRIPT_LIST) {
                EXPECT_EQ(WindowText(child), want.text);
            }
            EXPECT_EQ(::IsWindowVisible(child) != FALSE, want.visible) << "control " << want.id;

            // The dialog manager maps position and size separately, so compare them that way.
            RECT mapped = want.dialogUnits;
            ::MapDialogRect(d.m_hWnd, &mapped);
            RECT actual;
            ::GetWindowRect(child, &actual);
            ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(actual.left, mapped.left) << "control " << want.id;
            EXPECT_EQ(actual.top, mapped.top) << "control " << want.id;
            EXPECT_EQ(actual.right - actual.left, mapped.right) << "control " << want.id;
            EXPECT_EQ(actual.bottom - actual.top, mapped.bottom) << "control " << want.id;
            child = ::GetWindow(child, GW_HWNDNEXT);
        }
        // After the last table row the walk must have run out of children too.
        EXPECT_EQ(child, nullptr) << "unexpected extra control";
    });
}

TEST_F(MainDialogTest, DialogHasTheTemplatesFrameAndTitle) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        EXPECT_EQ(WindowText(d.m_hWnd), L"Pelagon");
        const LONG style = ::GetWindowLongW(d.m_hWnd, GWL_STYLE);
        EXPECT_TRUE(style & WS_THICKFRAME);
        EXPECT_TRUE(style & WS_CAPTION);
        EXPECT_FALSE(style & WS_SYSMENU);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        EXPECT_TRUE(::GetWindowLongW(d.m_hWnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        RECT client;
        ::GetClientRect(d.m_hWnd, &client);
        // With left and top at 0, the mapped right and bottom are the client size in pixels and
        // compare directly with GetClientRect.
        RECT expected{0, 0, 321, 216};
        ::MapDialogRect(d.m_hWnd, &expected);
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);
        EXPECT_EQ(reinterpret_cast<HICON>(d.SendMessage(WM_GETICON, ICON_BIG, 0)), d.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(d.SendMessage(WM_GETICON, ICON_SMALL, 0)), d.m_hIcon);
        EXPECT_EQ(g_pMainDlg, &d);
        // The list box keeps rows in the order they are added.
        EXPECT_FALSE(::GetWindowLongW(d.m_list.m_hWnd, GWL_STYLE) & LBS_SORT);
    });
}

TEST(AboutItem, IsASeparatorThenTheAboutTextWithItsCommand) {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, 0xF060, L"Close");
    // The menu already holds one item, so the separator is expected at position 1 and the text at
    // position 2.
    AppendAboutItem(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 3);
    EXPECT_EQ(::GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(::GetMenuItemID(menu, 2), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&About Pelagon...");
    ::DestroyMenu(menu);
}

TEST_F(MainDialogTest, AboutCommandRunsTheAboutBoxOwnedByTheDialog) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        // A timer callback is a plain function, so the lambda cannot capture and leaves what it
        // finds in statics.
        static HWND about = nullptr;
        static bool mainWasDisabled = false;
        about = nullptr;
        // Looks at the About box from inside its own loop, then closes it as OK would.
        ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            // #32770 is the system's window class for dialogs.
            about = ::FindWindowW(L"#32770", L"About Pelagon");
            mainWasDisabled = g_pMainDlg != nullptr && !::IsWindowEnabled(g_pMainDlg->m_hWnd);
            // The WM_SYSCOMMAND below returns only when the About box has closed, so without this
            // the test would hang in it.
            if (about != nullptr) ::SendMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        d.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        EXPECT_NE(about, nullptr);
        EXPECT_TRUE(mainWasDisabled);
        EXPECT_FALSE(::IsWindow(about));
        EXPECT_TRUE(::IsWindowEnabled(d.m_hWnd));
    });
}

TEST_F(MainDialogTest, TenOrMoreScriptsKeepTheirOrderAndSelectionCopiesTheRow) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        // Twelve rows bring in two-digit numbers: a sorted list would put "Mouse Set 10" ahead of
        // "Mouse Set 2".
        for (int i = 0; i < 12; ++i) d.m_scripts.push_back(ScriptOf(i + 1, i + 1));
        d.RefreshScriptList();
        const auto rows = Rows(d);
        ASSERT_EQ(rows.size(), 12u);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i], L"Mouse Set " + std::to_wstring(i + 1));
        EXPECT_EQ(d.m_list.GetCurSel(), LB_ERR);

        // Row 9 is the tenth script, ScriptOf(10, 10); once it is deleted, the eleventh moves up
        // into index 9.
        SelectRowAsUser(d, 9);
        EXPECT_EQ(d.m_current, ScriptOf(10, 10));

        // Deleting that row and clearing the list leave the current script as it was.
        Click(d, IDC_DELETE);
        ASSERT_EQ(d.m_scripts.size(), 11u);
        EXPECT_EQ(d.m_scripts[9], ScriptOf(11, 11));
        EXPECT_EQ(d.m_current, ScriptOf(10, 10));
        Click(d, IDC_CLEAR_ALL);
        EXPECT_EQ(d.m_current, ScriptOf(10, 10));
        EXPECT_TRUE(Rows(d).empty());
    });
}

TEST_F(MainDialogTest, DeleteRemovesTheSelectedRowAndRenumbers) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        d.m_scripts = {ScriptOf(1, 1), ScriptOf(2, 2), ScriptOf(3, 3)};
        d.RefreshScriptList();
        SelectRowAsUser(d, 0);
        EXPECT_EQ(d.m_current, ScriptOf(1, 1));

        Click(d, IDC_DELETE);
        // Rows are named by position, not by script: after the delete, ScriptOf(2, 2) is shown as
        // "Mouse Set 1".
        EXPECT_THAT(Rows(d), ::testing::ElementsAre(L"Mouse Set 1", L"Mouse Set 2"));
        EXPECT_EQ(d.m_list.GetCurSel(), LB_ERR);
        ASSERT_EQ(d.m_scripts.size(), 2u);
        EXPECT_EQ(d.m_scripts[0], ScriptOf(2, 2));
        EXPECT_EQ(d.m_scripts[1], ScriptOf(3, 3));
        EXPECT_EQ(d.m_current, ScriptOf(1, 1));
    });
}

TEST_F(MainDialogTest, DeleteAndClearAllWithNothingToActOnChangeNothing) {
    RunInsideMainDialog(dlg, [](CPelagonDlg& d) {
        Click(d, IDC_DELETE);  // empty list
        Click(d, IDC_CLEAR_ALL);
        EXPECT_TRUE(d.m_scripts.empty());
        EXPECT_TRUE(Rows(d).empty());

        d.m_scripts = {ScriptOf(1, 1), ScriptOf(2, 1)};
        // Marker 7 occurs in neither listed script, so a delete that wrongly copied a row would
        // show.
        d.m_current = ScriptOf(7, 2);
        d.RefreshScriptList();
        Click(d, IDC_DELETE);  // no row selected
        EXPECT_EQ(d.m_scripts.size(), 2u);
        EXPECT_EQ(Rows(d).size(), 2u);
        EXPECT_EQ(d.m_current, ScriptOf(7, 2));
    });
}

TEST_F(MainDialogTest, EscAndCloseRequestsLeaveTheDialogOpenAndQuitEndsIt) {
    // The helper must not end the dialog itself here, or the result would be its IDABORT and say
    // nothing about Quit.
    INT_PTR result = RunInsideMainDialog(
        dlg,
        [](CPelagonDlg& d) {
        // IDCANCEL is the command the dialog manager sends for Esc.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        d.SendMessage(WM_CLOSE, 0, 0);
        // Gives a close that was only posted the time to take effect before the checks.
        PumpMessages(50);
        EXPECT_TRUE(d.IsWindow());
        EXPECT_TRUE(d.IsWindowVisible());
            Click(d, IDOK);
        },
        /*endAfterBody=*/false);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(MessageBoxStyle, OkWithoutIconGetsTheWarningIcon) {
    // MB_OK is 0, so it cannot be tested as a bit; the icon is added only when the style has
    // neither an icon nor other buttons, as the next two cases show.
    EXPECT_EQ(MessageBoxStyleFor(MB_OK), static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(MessageBoxStyleFor(MB_OK | MB_ICONINFORMATION), static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(MessageBoxStyleFor(MB_YESNO), static_cast<UINT>(MB_YESNO));
}

TEST(ApplicationName, IsTheExecutablesFileNameWithoutExtension) {
    EXPECT_EQ(AppNameFromModulePath(L"C:\\Program Files\\Pelagon\\Pelagon.exe"), L"Pelagon");
    EXPECT_EQ(AppNameFromModulePath(L"Z:\\tmp\\Renamed Copy.exe"), L"Renamed Copy");
    // Only the last extension is dropped, and a name with neither folder nor extension comes back
    // unchanged.
    EXPECT_EQ(AppNameFromModulePath(L"Z:\\tmp\\my.tool.exe"), L"my.tool");
    EXPECT_EQ(AppNameFromModulePath(L"Pelagon"), L"Pelagon");
}

}  // namespace
