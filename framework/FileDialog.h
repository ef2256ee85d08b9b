#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/Wnd.h"

// The platform's common item dialog for opening or saving one file. Of the OFN_ options
// only the must-exist ones and the overwrite prompt mean something here.
class CFileDialog {
public:
    // `filter` is pairs of "name|pattern|" ending with an extra "|".
    CFileDialog(BOOL bOpenFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = 0, LPCWSTR filter = nullptr, CWnd* parent = nullptr);

    // IDOK once the user confirmed a name, IDCANCEL otherwise (also when the dialog
    // could not be shown).
    INT_PTR DoModal();
    // The chosen file's full path, after IDOK.
    std::wstring GetPathName() const { return m_pathName; }

    // The dialog options for the OFN_ `flags`, starting from the dialog's `defaults`.
    static DWORD OptionsFor(BOOL openFileDialog, DWORD flags, DWORD defaults);
    // The (name, pattern) entries of a "name|pattern||" filter.
    static std::vector<std::pair<std::wstring, std::wstring>> ParseFilter(LPCWSTR filter);

private:
    BOOL m_bOpenFileDialog;
    std::wstring m_defaultExtension;
    std::wstring m_fileName;
    DWORD m_flags;
    std::vector<std::pair<std::wstring, std::wstring>> m_filter;
    CWnd* m_pParentWnd;
    std::wstring m_pathName;
};
