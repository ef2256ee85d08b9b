// WinProbe: tells the end-to-end tests what the Windows side of the session looks like.
// Every answer is one JSON object per line on stdout; failures go to stderr with exit code 1
// (nothing found, timeout) or 2 (bad command line).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "Utf8Text.h"
#include "WindowLookup.h"

namespace {

// Limits each single message, not a whole command: reading one control's text sends two of them.
constexpr UINT kMessageTimeoutMs = 2000;

// The longest result, 0x with 16 digits and the terminator, takes 19 of the 24 bytes.
std::string Hex(unsigned long long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", value);
    return buffer;
}

std::string HandleText(HWND hwnd) { return Hex(reinterpret_cast<ULONG_PTR>(hwnd)); }

// Builds one JSON object in the order of the calls. Each method returns the object itself so calls
// can be chained, and they all end in Raw. The closing brace is added only by Print, so more
// fields can follow until then. Keys are not checked for duplicates.
class JsonLine {
public:
    JsonLine& String(const char* key, const std::wstring& value) { return Raw(key, Quote(Utf8(value))); }
    JsonLine& String(const char* key, const std::string& value) { return Raw(key, Quote(value)); }
    JsonLine& Int(const char* key, long long value) { return Raw(key, std::to_string(value)); }
    JsonLine& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
    // Hex goes out as a string, since JSON numbers have no hex form and many readers would round
    // large 64-bit values.
    JsonLine& HexString(const char* key, unsigned long long value) { return Raw(key, Quote(Hex(value))); }
    JsonLine& Window(const char* key, HWND hwnd) { return Raw(key, Quote(HandleText(hwnd))); }
    JsonLine& Rect(const char* key, const RECT& r) {
        return Raw(key, "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                            "," + std::to_string(r.bottom) + "]");
    }
    // The value is inserted as it is, so it has to be valid JSON already; plain text must go
    // through Quote first.
    JsonLine& Raw(const char* key, const std::string& json) {
        // Empty text means that no field was written yet, so the first field opens the brace and
        // later ones add a comma.
        m_text += m_text.empty() ? "{" : ",";
        m_text += Quote(key) + ":" + json;
        return *this;
    }

    void Print() const {
        // An object without fields still comes out as {}.
        const std::string line = (m_text.empty() ? "{" : m_text) + "}\n";
        // WriteFile rather than stdio: the bytes must reach a Linux pipe or file unchanged.
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

    static std::string Quote(const std::string& text) {
        std::string result = "\"";
        // The character must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
        // negative, pass the test for control characters and be escaped. As it is they go out
        // unchanged.
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                result += '\\';
                result += static_cast<char>(c);
            } else if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                result += escape;
            } else {
                result += static_cast<char>(c);
            }
        }
        return result + "\"";
    }

private:
    std::string m_text;
};

std::string JsonStringArray(const std::vector<std::wstring>& items) {
    std::string result = "[";
    for (size_t i = 0; i < items.size(); ++i) result += (i ? "," : "") + JsonLine::Quote(Utf8(items[i]));
    return result + "]";
}

// Gives the code back so that a command can report and leave in one return statement.
int Fail(int code, const std::wstring& message) {
    std::fwprintf(stderr, L"WinProbe: %ls\n", message.c_str());
    return code;
}

// Succeeds only if the number takes up the whole text: 0x1F gives 31, 010 gives ten and not octal
// eight, and 12a, 0x and the empty text are refused. On failure `value` may already be changed.
bool ParseNumber(const std::wstring& text, long long& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // Only positive numbers may be hex; -0x10 is read in base 10, stops at the x and is refused.
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const bool negative = text[0] == L'-';
    if (negative)
        value = std::wcstoll(text.c_str(), &end, 10);
    else
        value = static_cast<long long>(std::wcstoull(text.c_str(), &end, hex ? 16 : 10));
    return end && *end == L'\0';
}

// Controls of another process keep their text in their own memory (edit boxes), so ask them.
std::wstring ControlTextOf(HWND hwnd) {
    // Asks for the length and then for the text, each with a time limit. If either goes
    // unanswered, the result is what TitleOf gives, so a hung program does not block the probe.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length))
        return TitleOf(hwnd);
    // The reported length leaves out the terminator, so the buffer has room for it and one more.
    std::vector<wchar_t> buffer(length + 2, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &copied))
        return TitleOf(hwnd);
    // The number really copied decides the length, as the text may have become shorter since the
    // first message and the reported length may be too large.
    return std::wstring(buffer.data(), copied);
}

std::wstring ClassOf(HWND hwnd) {
    // Zeroed, so a window that is already gone gives an empty name.
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

RECT ClientRectOnScreen(HWND hwnd) {
    RECT client = {};
    GetClientRect(hwnd, &client);
    // A RECT is laid out as two POINTs, so its corners can be converted in one call; a null target
    // window means screen coordinates.
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

// Shared by the commands that list windows, report the foreground window or wait for one, so all
// of them print the same fields. If the window has closed before the calls, pid, tid and rect stay
// zero and the record is still made.
JsonLine TopLevelRecord(HWND hwnd) {
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    const LONG_PTR exstyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    JsonLine line;
    line.Window("hwnd", hwnd)
        .Int("pid", pid)
        .Int("tid", tid)
        .String("class", ClassOf(hwnd))
        .String("title", TitleOf(hwnd))
        .Bool("visible", IsWindowVisible(hwnd))
        .Bool("enabled", IsWindowEnabled(hwnd))
        .Bool("topmost", (exstyle & WS_EX_TOPMOST) != 0)
        .Rect("rect", rect)
        .Rect("client", ClientRectOnScreen(hwnd))
        .HexString("style", static_cast<ULONG_PTR>(GetWindowLongPtrW(hwnd, GWL_STYLE)))
        .HexString("exstyle", static_cast<ULONG_PTR>(exstyle))
        .Window("owner", GetWindow(hwnd, GW_OWNER));
    return line;
}

JsonLine ChildRecord(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    JsonLine line;
    // GA_PARENT gives the real parent and never an owner, so nested controls can be put back into
    // their tree from these records.
    line.Window("hwnd", hwnd)
        .Window("parent", GetAncestor(hwnd, GA_PARENT))
        .Int("id", GetDlgCtrlID(hwnd))
        .String("class", ClassOf(hwnd))
        .String("text", ControlTextOf(hwnd))
        .Bool("visible", IsWindowVisible(hwnd))
        .Bool("enabled", IsWindowEnabled(hwnd))
        .Rect("rect", rect)
        .HexString("style", static_cast<ULONG_PTR>(GetWindowLongPtrW(hwnd, GWL_STYLE)))
        .HexString("exstyle", static_cast<ULONG_PTR>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return line;
}

// Message boxes share their caption with the owner they disable; the visible window highest in
// Z order is the one a user would see, so that one wins.
HWND FindTopLevelByTitle(const std::wstring& title, bool visibleOnly) {
    // Remembers the first hidden match while the search goes on for a visible one. It is returned
    // only if no visible window turns up and the caller accepts hidden ones.
    HWND hidden = nullptr;
    for (HWND hwnd : TopLevelWindowsTitled(title)) {
        if (IsWindowVisible(hwnd)) return hwnd;
        if (!hidden) hidden = hwnd;
    }
    return visibleOnly ? nullptr : hidden;
}

// A window is named by its handle (0x-prefixed hex or decimal) or by its exact title.
HWND ResolveWindow(const std::wstring& windowName) {
    long long value = 0;
    // A positive number is always taken as a handle, so a window whose title is such a number can
    // only be named by its handle. Zero and negative numbers are looked up as titles.
    if (ParseNumber(windowName, value) && value > 0) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
        // IsWindow accepts child windows as well, so commands can be pointed at a single control
        // by its handle.
        return IsWindow(hwnd) ? hwnd : nullptr;
    }
    return FindTopLevelByTitle(windowName, false);
}

struct MessageName {
    const wchar_t* name;
    UINT value;
};

constexpr MessageName kMessageNames[] = {
    {L"WM_NULL", WM_NULL},
    {L"WM_CLOSE", WM_CLOSE},
    {L"WM_QUIT", WM_QUIT},
    {L"WM_KEYDOWN", WM_KEYDOWN},
    {L"WM_KEYUP", WM_KEYUP},
    {L"WM_CHAR", WM_CHAR},
    {L"WM_COMMAND", WM_COMMAND},
    {L"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {L"WM_TIMER", WM_TIMER},
    {L"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
    {L"WM_LBUTTONUP", WM_LBUTTONUP},
    {L"WM_RBUTTONDOWN", WM_RBUTTONDOWN},
    {L"WM_RBUTTONUP", WM_RBUTTONUP},
    {L"BM_CLICK", BM_CLICK},
    {L"LB_SETCURSEL", LB_SETCURSEL},
    {L"LB_GETCURSEL", LB_GETCURSEL},
    {L"LB_GETCOUNT", LB_GETCOUNT},
    {L"WM_USER", WM_USER},
    {L"WM_APP", WM_APP},
};

// Accepts a number, a name from the table, or NAME+N (for private messages such as WM_USER+1).
bool ParseMessage(const std::wstring& text, UINT& message) {
    // A plain number wins over the names. For WM_USER+1 the text is split at the plus into WM_USER
    // and 1, which gives 0x400 + 1 = 1025.
    long long value = 0;
    if (ParseNumber(text, value)) {
        message = static_cast<UINT>(value);
        return true;
    }
    const size_t plus = text.find(L'+');
    // Without a plus, `plus` is npos and substr takes the whole text. The name must match the
    // table exactly, including case.
    const std::wstring name = text.substr(0, plus);
    long long offset = 0;
    if (plus != std::wstring::npos && !ParseNumber(text.substr(plus + 1), offset)) return false;
    for (const MessageName& entry : kMessageNames) {
        if (name == entry.name) {
            message = entry.value + static_cast<UINT>(offset);
            return true;
        }
    }
    return false;
}

int Windows() {
    for (HWND hwnd : TopLevelWindows()) TopLevelRecord(hwnd).Print();
    return 0;
}

int Children(const std::wstring& windowName) {
    HWND parent = ResolveWindow(windowName);
    if (!parent) return Fail(1, L"no window " + windowName);
    // The handles are collected first and queried after the enumeration, because reading a
    // control's text may wait seconds for its program. EnumChildWindows also descends into nested
    // children.
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    for (HWND hwnd : children) ChildRecord(hwnd).Print();
    return 0;
}

// Keeps "no answer" apart from the answer itself, which may well be 0 or LB_ERR. `result` is left
// alone on failure, so callers give it a starting value.
bool SendWithTimeout(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(hwnd, message, wparam, lparam, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &answer)) return false;
    result = static_cast<LRESULT>(answer);
    return true;
}

int ListBox(const std::wstring& windowName, const std::wstring& idText) {
    HWND parent = ResolveWindow(windowName);
    long long id = 0;
    // The id is checked before the window, so a bad command line gives code 2 even if the window
    // is missing as well.
    if (!ParseNumber(idText, id)) return Fail(2, L"bad control id " + idText);
    if (!parent) return Fail(1, L"no window " + windowName);
    // Finds direct children only; a list box nested deeper must be reached by naming its own
    // parent.
    HWND list = GetDlgItem(parent, static_cast<int>(id));
    if (!list) return Fail(1, L"no control " + idText + L" in " + windowName);

    LRESULT count = 0;
    // LB_ERR is -1, which is also what the list answers without a selection, so cursel is printed
    // as -1 then.
    LRESULT selection = LB_ERR;
    if (!SendWithTimeout(list, LB_GETCOUNT, 0, 0, count) || !SendWithTimeout(list, LB_GETCURSEL, 0, 0, selection))
        return Fail(1, L"list box does not answer");
    std::vector<std::wstring> rows;
    std::string selected = "[";
    for (LRESULT row = 0; row < count; ++row) {
        LRESULT length = 0;
        if (!SendWithTimeout(list, LB_GETTEXTLEN, row, 0, length) || length == LB_ERR)
            return Fail(1, L"list box row does not answer");
        // LB_GETTEXTLEN does not count the terminator, but LB_GETTEXT writes it.
        std::vector<wchar_t> buffer(length + 1, L'\0');
        LRESULT copied = 0;
        if (!SendWithTimeout(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(buffer.data()), copied) ||
            copied == LB_ERR)
            return Fail(1, L"list box row does not answer");
        rows.emplace_back(buffer.data(), copied);
        LRESULT isSelected = 0;
        // A missing answer leaves 0 and so counts as not selected. Asking row by row also covers
        // lists with multiple selection, where cursel tells only the row with the focus.
        SendWithTimeout(list, LB_GETSEL, row, 0, isSelected);
        selected += std::string(row ? "," : "") + (isSelected > 0 ? "true" : "false");
    }
    JsonLine()
        .Window("hwnd", list)
        .Int("count", count)
        .Int("cursel", selection)
        .Raw("rows", JsonStringArray(rows))
        .Raw("selected", selected + "]")
        .Print();
    return 0;
}

int Cursor() {
    POINT point = {};
    if (!GetCursorPos(&point)) return Fail(1, L"GetCursorPos failed");
    JsonLine().Int("x", point.x).Int("y", point.y).Print();
    return 0;
}

// Whether the system holds each button down, as the next program to ask would see it.
int Buttons() {
    // The high bit means down at this moment; the mask drops the low bit, which may tell of an
    // earlier press.
    const bool left = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    const bool right = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
    JsonLine().Bool("left", left).Bool("right", right).Print();
    return 0;
}

int Foreground() {
    HWND foreground = GetForegroundWindow();
    // No foreground window is a normal passing state, for instance while activation changes, so it
    // is answered with handle 0x0 and code 0.
    if (!foreground) {
        JsonLine().Window("hwnd", nullptr).Print();
        return 0;
    }
    JsonLine line = TopLevelRecord(foreground);
    GUITHREADINFO info = {};
    // The call fails unless the size is filled in first.
    info.cbSize = sizeof info;
    // GetFocus would only answer for this thread's own input, so the focus is asked of the thread
    // that owns the foreground window. If that fails, the window's record is printed without these
    // fields.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info)) {
        line.Window("active", info.hwndActive)
            .Window("focus", info.hwndFocus)
            .Int("focus_id", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0)
            .String("focus_class", info.hwndFocus ? ClassOf(info.hwndFocus) : std::wstring());
    }
    line.Print();
    return 0;
}

// Reads the header of a dialog template: style, caption and font. Both the plain and the
// extended layout are accepted.
struct TemplateHeader {
    DWORD style = 0;
    std::wstring caption;
    // Stays 0, with an empty face, for a template that names no font.
    WORD points = 0;
    // The plain layout stores no weight, italic or charset, so these defaults stand for it when
    // the font is rebuilt.
    WORD weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE charset = DEFAULT_CHARSET;
    std::wstring face;
};

// Walks the template word by word and returns false as soon as the data ends too early. By then
// `header` may be partly filled, so it counts only after true.
bool ReadTemplateHeader(const BYTE* data, DWORD size, TemplateHeader& header) {
    const WORD* word = reinterpret_cast<const WORD*>(data);
    const WORD* end = reinterpret_cast<const WORD*>(data + size);
    // Steps over one variable field, which is either 0xFFFF and a number, two words in all, or
    // text up to a zero word. An empty field is the single zero word. `text` is set only for the
    // text form.
    auto skipNameOrOrdinal = [&](std::wstring* text) {
        if (word >= end) return false;
        if (*word == 0xFFFF) {
            word += 2;
            return word <= end;
        }
        const WORD* start = word;
        while (word < end && *word) ++word;
        if (word >= end) return false;
        if (text) text->assign(reinterpret_cast<const wchar_t*>(start), word - start);
        ++word;
        return true;
    };
    // The extended layout starts with version 1 and the signature 0xFFFF; anything else is read as
    // the plain one.
    const bool extended = size >= 4 && word[0] == 1 && word[1] == 0xFFFF;
    // Plain: style and extended style take two words each, then the item count, x, y, cx and cy,
    // which makes 9. Extended: version, signature, then help id, extended style and style with two
    // words each, and the same five, which makes 13.
    const size_t fixedWords = extended ? 13 : 9;  // up to and including cy
    if (size < fixedWords * sizeof(WORD)) return false;
    DWORD style = 0;
    // In the extended layout 12 bytes come before the style: 2 + 2 + 4 + 4. Copying avoids reading
    // a DWORD through a pointer to WORD.
    std::memcpy(&style, data + (extended ? 12 : 0), sizeof style);
    header.style = style;
    word += fixedWords;
    // Menu, window class and caption follow in this order. Each call moves `word` on, so none may
    // be dropped or swapped.
    if (!skipNameOrOrdinal(nullptr) || !skipNameOrOrdinal(nullptr) || !skipNameOrOrdinal(&header.caption)) return false;
    // Font fields exist only with these style bits; without them the header is already complete.
    if (!(style & (DS_SETFONT | DS_SHELLFONT))) return true;
    if (word >= end) return false;
    header.points = *word++;
    if (extended) {
        if (word + 2 > end) return false;
        header.weight = *word++;
        // Italic and charset are single bytes sharing one word; italic comes first and is thus the
        // low byte.
        header.italic = LOBYTE(*word);
        header.charset = HIBYTE(*word);
        ++word;
    }
    return skipNameOrOrdinal(&header.face);
}

// The dialog template in the window's own executable whose caption is the window's title.
bool FindTemplateOf(HWND dialog, TemplateHeader& header) {
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    // The limited right is enough to ask for the path and is granted for more processes than full
    // query access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = static_cast<DWORD>(std::size(path));
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!named) return false;
    // Mapped only as data, so none of the program's code runs and its imports are not loaded.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    // The callback must be a plain function and cannot capture, so its input and result travel
    // through this struct.
    struct Search {
        std::wstring title;
        TemplateHeader* header;
        bool found;
    } search = {TitleOf(dialog), &header, false};
    EnumResourceNamesW(
        module, reinterpret_cast<LPCWSTR>(RT_DIALOG),
        [](HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            HRSRC resource = FindResourceW(module, name, type);
            HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
            const void* data = loaded ? LockResource(loaded) : nullptr;
            // A fresh header for each template, so fields of a rejected one cannot leak into the
            // result.
            TemplateHeader candidate;
            if (data &&
                ReadTemplateHeader(static_cast<const BYTE*>(data), SizeofResource(module, resource), candidate) &&
                candidate.caption == search->title) {
                *search->header = candidate;
                search->found = true;
                // Ends the enumeration at the first match. TRUE below goes on to the next
                // template.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&search));
    // The header holds copies of its strings, so it stays valid after the module is released.
    FreeLibrary(module);
    return search.found;
}

// MapDialogRect only answers for dialogs of the calling process under Wine, so for another
// process's dialog an empty dialog with the same style and font is made here and asked instead.
bool MapWithTemplateFont(const TemplateHeader& header, RECT& rect) {
    // These 13 zeroed words are the fixed part of an extended template, the layout
    // ReadTemplateHeader reads: no controls, and position and size zero.
    std::vector<WORD> words(13, 0);
    words[0] = 1;
    words[1] = 0xFFFF;
    // Only the bits that affect the font are taken over. Without WS_VISIBLE the dialog never
    // shows, and as a popup it needs no parent.
    const DWORD style = WS_POPUP | (header.style & (DS_SETFONT | DS_SHELLFONT | DS_FIXEDSYS));
    // Words 6 and 7 are bytes 12 to 15, the place of the style in the extended layout.
    std::memcpy(&words[6], &style, sizeof style);
    words.insert(words.end(), {0, 0, 0});  // no menu, default class, no caption
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        // The order must be points, weight, italic with charset, then the face and its terminator,
        // and they may be present only if the style announces a font.
        words.push_back(header.points);
        words.push_back(header.weight);
        words.push_back(MAKEWORD(header.italic, header.charset));
        words.insert(words.end(), header.face.begin(), header.face.end());
        words.push_back(0);
    }
    HWND dialog = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    if (!dialog) return false;
    // Converts `rect` in place, and has to happen before the dialog is destroyed because the scale
    // comes from the dialog's font.
    const bool mapped = MapDialogRect(dialog, &rect);
    DestroyWindow(dialog);
    return mapped;
}

int DialogUnits(const std::vector<std::wstring>& args) {
    long long values[4] = {};
    for (int i = 0; i < 4; ++i) {
        // args[0] is the window, so the four numbers start at index 1; wmain makes sure that there
        // are five arguments.
        if (!ParseNumber(args[i + 1], values[i])) return Fail(2, L"bad number " + args[i + 1]);
    }
    HWND dialog = ResolveWindow(args[0]);
    if (!dialog) return Fail(1, L"no window " + args[0]);
    // MapDialogRect converts corners, not sizes: 7 7 50 14 goes in as 7,7,57,21. The printed width
    // and height are differences of converted corners.
    RECT rect = {static_cast<LONG>(values[0]), static_cast<LONG>(values[1]), static_cast<LONG>(values[0] + values[2]),
                 static_cast<LONG>(values[1] + values[3])};
    JsonLine line;
    TemplateHeader header;
    if (MapDialogRect(dialog, &rect)) {
        line.String("method", std::string("MapDialogRect"));
    } else if (FindTemplateOf(dialog, header) && MapWithTemplateFont(header, rect)) {
        // Names the font as well, so a test can see what the conversion was based on.
        line.String("method", std::string("template")).String("face", header.face).Int("points", header.points);
    } else {
        return Fail(1, L"no dialog template with the caption of " + args[0]);
    }
    line.Rect("rect", rect)
        .Int("x", rect.left)
        .Int("y", rect.top)
        .Int("w", rect.right - rect.left)
        .Int("h", rect.bottom - rect.top)
        .Print();
    return 0;
}

// The command line is checked in full before the missing window is reported, so bad arguments give
// code 2 and an absent window code 1.
int Deliver(bool send, const std::vector<std::wstring>& args) {
    HWND hwnd = ResolveWindow(args[0]);
    UINT message = 0;
    long long wparam = 0;
    long long lparam = 0;
    if (!ParseMessage(args[1], message)) return Fail(2, L"bad message " + args[1]);
    if (!ParseNumber(args[2], wparam) || !ParseNumber(args[3], lparam)) return Fail(2, L"bad message parameter");
    if (!hwnd) return Fail(1, L"no window " + args[0]);
    // Sending waits for the window procedure and prints its result. Posting below only queues the
    // message, so its answer says nothing about whether it was handled.
    if (send) {
        LRESULT result = 0;
        if (!SendWithTimeout(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam), result))
            return Fail(1, L"SendMessage timed out (use post for commands that open a modal window), error " +
                               std::to_wstring(GetLastError()));
        JsonLine().Window("hwnd", hwnd).Int("result", result).Print();
        return 0;
    }
    if (!PostMessageW(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)))
        return Fail(1, L"PostMessage failed");
    JsonLine().Window("hwnd", hwnd).Bool("posted", true).Print();
    return 0;
}

// Brings a top-level window to the top of the Windows Z order and activates it; Wine restacks the
// X windows to match. Raising only the X window leaves Wine's own order behind, and a click then
// loses its button release.
int Raise(const std::wstring& windowName) {
    HWND hwnd = ResolveWindow(windowName);
    if (!hwnd) return Fail(1, L"no window " + windowName);
    // The two flags make the system ignore the zeros for position and size, so only the order
    // changes.
    if (!SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        return Fail(1, L"SetWindowPos failed, error " + std::to_wstring(GetLastError()));
    // The system may refuse to change the foreground window. That is printed as false and is not a
    // failure of the command.
    const bool foreground = SetForegroundWindow(hwnd);
    JsonLine().Window("hwnd", hwnd).Bool("foreground", foreground).Print();
    return 0;
}

// The constant opacity and colour key a layered window gives the system. Fails for a window
// that is not layered or whose layering is drawn through UpdateLayeredWindow instead.
int Layered(const std::wstring& windowName) {
    HWND hwnd = ResolveWindow(windowName);
    if (!hwnd) return Fail(1, L"no window " + windowName);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags))
        return Fail(1, L"GetLayeredWindowAttributes failed, error " + std::to_wstring(GetLastError()));
    // The opacity and the key count only if their flag is set, so the flags are printed beside
    // them. The key is a COLORREF, with red in the lowest byte.
    JsonLine()
        .Window("hwnd", hwnd)
        .Int("alpha", alpha)
        .HexString("key", key)
        .HexString("flags", flags)
        .Bool("lwa_alpha", (flags & LWA_ALPHA) != 0)
        .Bool("lwa_colorkey", (flags & LWA_COLORKEY) != 0)
        .Print();
    return 0;
}

// The first argument is always taken as a title, never as a handle. Only visible windows count, so
// wait-gone also ends when the window is merely hidden.
int WaitWindow(const std::vector<std::wstring>& args, bool untilGone) {
    long long timeout = 10000;
    if (args.size() > 1 && !ParseNumber(args[1], timeout)) return Fail(2, L"bad timeout " + args[1]);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout);
    for (;;) {
        HWND hwnd = FindTopLevelByTitle(args[0], true);
        if (hwnd && !untilGone) {
            TopLevelRecord(hwnd).Print();
            return 0;
        }
        if (!hwnd && untilGone) {
            JsonLine().String("gone", args[0]).Print();
            return 0;
        }
        // Checked after the search, so even a timeout of 0 looks once.
        if (GetTickCount64() >= deadline)
            return Fail(1, L"timed out waiting for window " + args[0] + (untilGone ? L" to go" : L""));
        // Short pauses between searches keep the loop from using a whole processor.
        Sleep(20);
    }
}

int Dpi() {
    // The device context of the whole screen; 96 pixels per inch stand for a scale of 100 percent.
    // It has to be given back after use.
    HDC dc = GetDC(nullptr);
    JsonLine()
        .Int("logpixelsx", GetDeviceCaps(dc, LOGPIXELSX))
        .Int("logpixelsy", GetDeviceCaps(dc, LOGPIXELSY))
        .Int("screen_w", GetSystemMetrics(SM_CXSCREEN))
        .Int("screen_h", GetSystemMetrics(SM_CYSCREEN))
        .Print();
    ReleaseDC(nullptr, dc);
    return 0;
}

// A Wine program that lives as long as the session keeps the desktop process (explorer) up: it
// would otherwise end with the last program and be started again by the next one, inheriting
// that program's output pipe.
int Hold() {
    GetDesktopWindow();
    // Does not return, so the process runs until it is ended from outside.
    Sleep(INFINITE);
    return 0;
}

// Also the answer to an unknown command or a wrong number of arguments, with the code for a bad
// command line.
int Usage() {
    std::fwprintf(stderr,
                  L"usage: WinProbe [--dpi-unaware] COMMAND\n"
                  L"  windows | children WND | listbox WND ID | cursor | buttons | foreground | raise WND\n"
                  L"  layered WND\n"
                  L"  dpi | hold\n"
                  L"  dialogunits WND X Y W H | post WND MSG WPARAM LPARAM | send WND MSG WPARAM LPARAM\n"
                  L"  wait-window TITLE [TIMEOUT_MS] | wait-gone TITLE [TIMEOUT_MS]\n"
                  L"WND is a handle (0x-hex or decimal) or an exact top-level title.\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The option is recognised only in first place. DPI awareness has to be settled before a
    // command makes a window or reads a size, so it is handled ahead of everything else.
    std::vector<std::wstring> args(argv + 1, argv + argc);
    // Rectangles must be physical pixels, the same ones xdotool clicks.
    if (!args.empty() && args[0] == L"--dpi-unaware")
        args.erase(args.begin());
    else
        SetProcessDPIAware();
    if (args.empty()) return Usage();

    const std::wstring command = args[0];
    args.erase(args.begin());
    // The commands index their arguments without checking, so the counts compared below are what
    // keeps those reads in range. A known command with the wrong count falls through to Usage.
    const size_t count = args.size();
    if (command == L"windows" && count == 0) return Windows();
    if (command == L"children" && count == 1) return Children(args[0]);
    if (command == L"listbox" && count == 2) return ListBox(args[0], args[1]);
    if (command == L"cursor" && count == 0) return Cursor();
    if (command == L"buttons" && count == 0) return Buttons();
    if (command == L"foreground" && count == 0) return Foreground();
    if (command == L"raise" && count == 1) return Raise(args[0]);
    if (command == L"layered" && count == 1) return Layered(args[0]);
    if (command == L"hold" && count == 0) return Hold();
    if (command == L"dpi" && count == 0) return Dpi();
    if (command == L"dialogunits" && count == 5) return DialogUnits(args);
    if ((command == L"post" || command == L"send") && count == 4) return Deliver(command == L"send", args);
    if ((command == L"wait-window" || command == L"wait-gone") && (count == 1 || count == 2))
        return WaitWindow(args, command == L"wait-gone");
    return Usage();
}
