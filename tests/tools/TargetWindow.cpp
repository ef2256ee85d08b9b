// TargetWindow: a plain window for the end-to-end tests that logs every mouse and key message it
// receives, one tab-separated line each, written straight through to the log file:
//   <microseconds>\t<MESSAGE>\tx=<client x>\ty=<client y>\tsx=<screen x>\tsy=<screen y>\t<more key=value>
// The time is QueryPerformanceCounter, which all Wine processes share, so the log can be lined up
// with another program's. The first line is READY once the window is on screen.
// WM_APP makes it log the DPI it sees (a DPI line). With --dialog it shows a small modal dialog
// instead and logs its button commands.
//
// usage: TargetWindow.exe LOGPATH [--title TITLE] [--rect X Y W H] [--dialog]
#include <windows.h>
#include <windowsx.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

#include "SharedClock.h"
#include "TargetWindowIds.h"

namespace {

// The defaults describe a run given nothing but LOGPATH: a window covering the primary screen.
// titleGiven tells an explicit --title from the default one, so that the dialog keeps the caption
// of its template unless a title was asked for.
struct TargetOptions {
    std::wstring logPath;
    std::wstring title = L"Pelagon Target";
    bool titleGiven = false;
    bool fullScreen = true;
    bool dialog = false;
    // Holds edges, not a size: --rect 10 20 300 200 is stored as left 10, top 20, right 310,
    // bottom 220. It is ignored while fullScreen is true.
    RECT rect = {};
};

// Opened in wWinMain before a window or dialog is created, because both window procedures write to
// it from their first logged message on.
HANDLE g_log = INVALID_HANDLE_VALUE;

// fields must bring its own leading tabs, as Field and HexField produce them; an empty string
// gives a line with just the time and the name. The line goes out in a single WriteFile call with
// no stdio buffer, so a reader of the log does not have to wait for a flush.
void WriteLine(const char* name, const std::string& fields) {
    char head[64];
    // The longest name used here, MESSAGEBOX_CLOSED, has 17 characters; with up to 20 for the
    // number, a tab and the terminator that is 39 of the 64. snprintf would cut a longer name
    // short.
    std::snprintf(head, sizeof head, "%lld\t%s", Microseconds(), name);
    const std::string line = head + fields + "\n";
    DWORD written = 0;
    WriteFile(g_log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Field(const char* key, long long value) { return "\t" + std::string(key) + "=" + std::to_string(value); }

// The widest value takes 16 hex digits, which leaves room for a key of up to 27 characters beside
// the tab, "=0x" and the terminator.
std::string HexField(const char* key, unsigned long long value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "\t%s=0x%llx", key, value);
    return buffer;
}

// Expects client coordinates, so a caller holding screen coordinates has to convert them first.
std::string Position(HWND hwnd, POINT client) {
    POINT screen = client;
    ClientToScreen(hwnd, &screen);
    return Field("x", client.x) + Field("y", client.y) + Field("sx", screen.x) + Field("sy", screen.y);
}

std::string DpiFields() {
    HDC screen = GetDC(nullptr);
    const std::string fields = Field("logpixels", GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    return fields;
}

// The nullptr result doubles as TargetProc's test for "not a plain mouse message". The wheel
// messages are left out because their lparam needs different decoding.
const char* MouseMessageName(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
        case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP: return "WM_LBUTTONUP";
        case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
        case WM_RBUTTONUP: return "WM_RBUTTONUP";
        case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
        case WM_MBUTTONUP: return "WM_MBUTTONUP";
        case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
        case WM_XBUTTONUP: return "WM_XBUTTONUP";
        default: return nullptr;
    }
}

const char* KeyMessageName(UINT message) {
    switch (message) {
        case WM_KEYDOWN: return "WM_KEYDOWN";
        case WM_KEYUP: return "WM_KEYUP";
        case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP: return "WM_SYSKEYUP";
        case WM_CHAR: return "WM_CHAR";
        case WM_SYSCHAR: return "WM_SYSCHAR";
        default: return nullptr;
    }
}

// Input messages are tried first, by name lookup, and return from their own branch; what is left
// reaches the switch at the end, whose default hands it to the system.
LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (const char* name = MouseMessageName(message)) {
        // The macros keep the sign of each 16-bit half: a low word of 0xFFF6 becomes -10, where
        // LOWORD would give 65526. Points left of or above the origin depend on this.
        const POINT client = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        WriteLine(name, Position(hwnd, client) + HexField("keys", wparam));
        return 0;
    }
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        // Wheel messages carry screen coordinates.
        POINT client = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // Position converts back to screen coordinates, so sx and sy end up as the point the
        // message carried.
        ScreenToClient(hwnd, &client);
        WriteLine(message == WM_MOUSEWHEEL ? "WM_MOUSEWHEEL" : "WM_MOUSEHWHEEL",
                  Position(hwnd, client) + Field("delta", GET_WHEEL_DELTA_WPARAM(wparam)) +
                      HexField("keys", GET_KEYSTATE_WPARAM(wparam)));
        return 0;
    }
    if (const char* name = KeyMessageName(message)) {
        // Key messages have no position of their own: the cursor's when the message was queued.
        const DWORD queued = GetMessagePos();
        POINT client = {GET_X_LPARAM(queued), GET_Y_LPARAM(queued)};
        ScreenToClient(hwnd, &client);
        // wparam holds a character code for the two character messages and a virtual key for the
        // others: pressing an unshifted A logs vk=65 and then char=97.
        const char* codeKey = (message == WM_CHAR || message == WM_SYSCHAR) ? "char" : "vk";
        // lparam packs the repeat count in bits 0-15 and the scan code in bits 16-23: 0x001E0001
        // gives scan=30 and repeat=1. The flags field shows the full low 32 bits; the mask drops
        // the upper half of a 64-bit LPARAM, which could otherwise appear as a run of f digits on
        // a key release, where bit 31 is set.
        WriteLine(name, Position(hwnd, client) + Field(codeKey, static_cast<long long>(wparam)) +
                            Field("scan", (lparam >> 16) & 0xff) + Field("repeat", lparam & 0xffff) +
                            HexField("flags", static_cast<unsigned long long>(lparam) & 0xffffffffu));
        // Alt+F4 and the menu key stay with the system, like any window.
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR)
            return DefWindowProcW(hwnd, message, wparam, lparam);
        return 0;
    }
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint also validates the update region; without it Windows would keep
            // generating WM_PAINT.
            HDC dc = BeginPaint(hwnd, &paint);
            RECT client;
            GetClientRect(hwnd, &client);
            wchar_t title[256] = {};
            GetWindowTextW(hwnd, title, static_cast<int>(std::size(title)));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            DrawTextW(dc, title, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_APP:
            // Lets a test see which DPI a program that is already running works with.
            WriteLine("DPI", DpiFields());
            return 0;
        case WM_CLOSE:
            // Logged before the window goes away. DestroyWindow sends WM_DESTROY, which posts the
            // quit message that ends the loop in wWinMain, and the log is closed after that.
            WriteLine("CLOSE", "");
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// Reports the rectangle the window really has, read back from the system, rather than the one
// asked for on the command line.
void WriteReady(HWND hwnd) {
    RECT shown = {};
    GetWindowRect(hwnd, &shown);
    WriteLine("READY", HexField("hwnd", reinterpret_cast<ULONG_PTR>(hwnd)) + Field("left", shown.left) +
                           Field("top", shown.top) + Field("right", shown.right) + Field("bottom", shown.bottom) +
                           Field("pid", GetCurrentProcessId()) + DpiFields());
}

void AddRow(HWND dialog, const std::wstring& text) {
    // LB_ADDSTRING answers with the index the row landed at, so the new row gets selected even if
    // the list does not append at the end.
    const LRESULT row =
        SendDlgItemMessageW(dialog, IDC_TARGET_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendDlgItemMessageW(dialog, IDC_TARGET_LIST, LB_SETCURSEL, row, 0);
}

INT_PTR CALLBACK TargetDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Points at the options on wWinMain's stack. They outlive the dialog because
            // DialogBoxParamW returns after the dialog has ended.
            const auto* options = reinterpret_cast<const TargetOptions*>(lparam);
            if (options->titleGiven) SetWindowTextW(dialog, options->title.c_str());
            for (int row = 1; row <= 3; ++row) AddRow(dialog, L"Mouse Set " + std::to_wstring(row));
            // AddRow leaves the last row it added selected; this moves the selection to index 1, a
            // known start with a row on either side.
            SendDlgItemMessageW(dialog, IDC_TARGET_LIST, LB_SETCURSEL, 1, 0);
            WriteReady(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            // Logged before the command is acted on, so the line stands ahead of whatever the
            // button causes. The code field is 0 for a button click; other values are control
            // notifications, which arrive through the same message.
            WriteLine("COMMAND", Field("id", id) + Field("code", HIWORD(wparam)));
            if (id == IDC_TARGET_ADD) {
                const LRESULT count = SendDlgItemMessageW(dialog, IDC_TARGET_LIST, LB_GETCOUNT, 0, 0);
                // count is taken before the row is added: with three rows the new one is "Mouse
                // Set 4". Rows added by the hidden button count too.
                AddRow(dialog, L"Mouse Set " + std::to_wstring(count + 1));
            } else if (id == IDC_TARGET_HIDDEN) {
                AddRow(dialog, L"Hidden pressed");
            } else if (id == IDC_TARGET_MESSAGE) {
                wchar_t title[256] = {};
                GetWindowTextW(dialog, title, static_cast<int>(std::size(title)));
                // Blocks in a message loop of its own until the box is dismissed, so
                // MESSAGEBOX_CLOSED marks that moment. The box carries the dialog's own title,
                // which gives two windows with the same caption meanwhile.
                MessageBoxW(dialog, L"Message from the target dialog", title, MB_OK);
                WriteLine("MESSAGEBOX_CLOSED", "");
            } else if (id == IDOK || id == IDCANCEL) {
                EndDialog(dialog, id);
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

// The log path must come first; the options may follow in any order, and a repeated one overrides
// the earlier. An option with too few values fails its i + n < argc test, falls through to the
// last branch and is refused.
bool ParseOptions(int argc, wchar_t** argv, TargetOptions& options) {
    if (argc < 2) return false;
    options.logPath = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--title" && i + 1 < argc) {
            options.title = argv[++i];
            options.titleGiven = true;
        } else if (option == L"--dialog") {
            options.dialog = true;
        } else if (option == L"--rect" && i + 4 < argc) {
            options.fullScreen = false;
            options.rect.left = _wtoi(argv[++i]);
            options.rect.top = _wtoi(argv[++i]);
            // Width and height are added to left and top, so those two have to be read first.
            options.rect.right = options.rect.left + _wtoi(argv[++i]);
            options.rect.bottom = options.rect.top + _wtoi(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // Sizes and positions in physical pixels, the ones xdotool uses.
    SetProcessDPIAware();

    TargetOptions options;
    if (!ParseOptions(__argc, __wargv, options)) {
        MessageBoxW(nullptr, L"usage: TargetWindow.exe LOGPATH [--title TITLE] [--rect X Y W H] [--dialog]",
                    L"TargetWindow", MB_OK);
        return 2;
    }
    // CREATE_ALWAYS empties the log of an earlier run, so a READY line found in it belongs to this
    // one. The share flags let a test read the file while this program still writes to it.
    g_log = CreateFileW(options.logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_log == INVALID_HANDLE_VALUE) return 3;

    if (options.dialog) {
        // Runs the dialog's own message loop, so the window class and loop below are not needed.
        // The result is the id passed to EndDialog: 1 for OK, 2 for Cancel.
        const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_TARGET_DIALOG), nullptr, TargetDialogProc,
                                               reinterpret_cast<LPARAM>(&options));
        WriteLine("CLOSE", Field("result", result));
        CloseHandle(g_log);
        return 0;
    }

    // The class style stays zero. Without CS_DBLCLKS the second press of a double click arrives as
    // another plain button-down message, which MouseMessageName knows.
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB(128, 128, 128));
    windowClass.lpszClassName = L"PelagonTargetWindow";
    if (!RegisterClassExW(&windowClass)) return 4;

    RECT rect = options.rect;
    if (options.fullScreen) rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // WS_POPUP has neither border nor caption, so the client area fills the whole rectangle and
    // client point (0, 0) lies at rect.left, rect.top.
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, options.title.c_str(), WS_POPUP, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 5;
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    // Paints now instead of when the queue runs dry, so the first painting comes before the READY
    // line.
    UpdateWindow(hwnd);

    WriteReady(hwnd);

    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on an error; comparing with > 0 leaves the
    // loop in both cases.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CloseHandle(g_log);
    return 0;
}
