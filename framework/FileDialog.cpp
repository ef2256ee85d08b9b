/*
 * Shows the shell's item dialog for one file and keeps the path it returns. The constructor only
 * stores settings and splits the filter into pairs; DoModal starts COM, creates the open or save
 * dialog, applies the options from OptionsFor, shows it and reads the result. ComPtr and
 * ComApartment release what they hold on scope exit, so the early IDCANCEL returns need no
 * cleanup. m_pathName is filled only on the way to IDOK.
 */
#include "framework/FileDialog.h"

#include <objbase.h>
#include <shobjidl.h>

namespace {

// Owns one COM interface pointer.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_pointer != nullptr) m_pointer->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const { return m_pointer; }
    // For calls that return an interface through an out parameter. Use it only while the pointer
    // is empty, since the old one would be overwritten without a Release.
    Interface** Receive() { return &m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};

// COM for the length of one dialog, in the single-threaded apartment the item dialog
// needs. A thread that already chose its apartment keeps it.
class ComApartment {
public:
    ComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        // S_FALSE, for a thread already initialized the same way, is a success too and must be
        // balanced. A failure such as RPC_E_CHANGED_MODE added no reference, so there is nothing
        // to undo.
        if (SUCCEEDED(m_result)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_result;
};

}  // namespace

// Null strings are stored as empty ones, which DoModal takes as "not given" and does not pass on.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* parent)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_defaultExtension(defaultExtension != nullptr ? defaultExtension : L""),
      m_fileName(fileName != nullptr ? fileName : L""),
      m_flags(flags),
      m_filter(ParseFilter(filter)),
      m_pParentWnd(parent) {}

DWORD CFileDialog::OptionsFor(BOOL openFileDialog, DWORD flags, DWORD defaults) {
    DWORD options = defaults | FOS_FORCEFILESYSTEM;
    // The dialog's own defaults may already contain these three, so they are cleared first and
    // then depend on `flags` alone.
    options &= ~static_cast<DWORD>(FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_OVERWRITEPROMPT);
    if (flags & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
    if (flags & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
    // The save dialog prompts before overwriting by default; only the flag asks for it.
    if (!openFileDialog && (flags & OFN_OVERWRITEPROMPT)) options |= FOS_OVERWRITEPROMPT;
    return options;
}

// "Text|*.txt|All|*.*||" gives (Text, *.txt) and (All, *.*). Text after the last bar is dropped.
std::vector<std::pair<std::wstring, std::wstring>> CFileDialog::ParseFilter(LPCWSTR filter) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    if (filter == nullptr) return entries;
    std::vector<std::wstring> parts;
    std::wstring part;
    for (const wchar_t* c = filter; *c != L'\0'; ++c) {
        if (*c == L'|') {
            // An empty part is the "||" that ends the list.
            if (part.empty()) break;
            parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    // Stops before a name that has no pattern, so an odd part at the end is ignored.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) entries.emplace_back(parts[i], parts[i + 1]);
    return entries;
}

INT_PTR CFileDialog::DoModal() {
    // A cancelled second run must not leave the first run's path behind.
    m_pathName.clear();
    // Declared before the COM pointers so that it is destroyed after them; they must be released
    // while COM is still initialized.
    ComApartment apartment;

    ComPtr<IFileDialog> dialog;
    const CLSID& dialogClass = m_bOpenFileDialog ? CLSID_FileOpenDialog : CLSID_FileSaveDialog;
    if (FAILED(::CoCreateInstance(dialogClass, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                  reinterpret_cast<void**>(dialog.Receive())))) {
        return IDCANCEL;
    }

    FILEOPENDIALOGOPTIONS defaults = 0;
    if (FAILED(dialog->GetOptions(&defaults))) defaults = 0;
    if (FAILED(dialog->SetOptions(OptionsFor(m_bOpenFileDialog, m_flags, defaults)))) return IDCANCEL;

    if (!m_filter.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        // The specs only borrow these strings, which m_filter keeps alive throughout the call.
        for (const auto& entry : m_filter) specs.push_back({entry.first.c_str(), entry.second.c_str()});
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // File type indexes count from one, so this selects the first entry.
        dialog->SetFileTypeIndex(1);
    }
    if (!m_defaultExtension.empty()) dialog->SetDefaultExtension(m_defaultExtension.c_str());
    if (!m_fileName.empty()) dialog->SetFileName(m_fileName.c_str());

    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (FAILED(dialog->Show(owner))) return IDCANCEL;  // cancelled, closed or not shown

    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.Receive()))) return IDCANCEL;
    LPWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return IDCANCEL;
    // Copied first, because the shell's buffer belongs to the caller and is freed next.
    m_pathName = path;
    ::CoTaskMemFree(path);
    return IDOK;
}
