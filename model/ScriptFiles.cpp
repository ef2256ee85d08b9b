#include "model/ScriptFiles.h"

#include <windows.h>

#include <new>

#include "framework/File.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/TemporaryName.h"
#include "model/MevFormat.h"
#include "model/WindowsFileBytes.h"
#include "ui/PelagonDlg.h"

namespace {

const wchar_t kMevFilter[] = L"mev Files (*.mev)|*.mev||";
constexpr UINT kErrorTextCapacity = 1024;

void ShowFileError(DWORD osError, const std::wstring& path) {
    wchar_t text[kErrorTextCapacity] = {};
    CFileException error(osError, path);
    error.GetErrorMessage(text, kErrorTextCapacity);
    AfxMessageBox(text, MB_OK);
}

// Creates the temporary file next to `path`; on failure the error is the system's.
bool CreateTemporaryFile(CFile& file, const std::wstring& path, std::wstring& temporaryPath,
                         DWORD& osError) {
    constexpr unsigned kAttempts = 16;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        temporaryPath = TemporaryNameFor(path, attempt);
        CFileException error;
        if (file.Open(temporaryPath.c_str(), CFile::modeCreateNew | CFile::modeWrite, &error)) return true;
        osError = error.m_lOsError;
        if (osError != ERROR_FILE_EXISTS && osError != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

}  // namespace

bool SaveScripts(const ScriptList& scripts, const std::wstring& path) {
    return SaveScripts(scripts, path, SaveSinkFilter());
}

bool SaveScripts(const ScriptList& scripts, const std::wstring& path, const SaveSinkFilter& filter) {
    // Windows refuses to rename over a read-only file but Wine does not, so the check is
    // made here to give the user the same answer on both.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ShowFileError(ERROR_ACCESS_DENIED, path);
        return false;
    }

    // The new list goes to a file of its own first, so that a failure at any point
    // leaves the file the user had exactly as it was.
    CFile file;
    std::wstring temporaryPath;
    DWORD osError = ERROR_SUCCESS;
    if (!CreateTemporaryFile(file, path, temporaryPath, osError)) {
        ShowFileError(osError, path);
        return false;
    }

    FileByteSink fileSink(file);
    ByteSink& sink = filter ? filter(fileSink) : fileSink;
    const bool written = WriteMev(scripts, sink) && file.Flush();
    const bool closed = file.Close();
    if (!written || !closed) {
        ::DeleteFileW(temporaryPath.c_str());
        return false;
    }

    // A rename within the folder swaps old for new in one step, and it also serves a
    // first save. ReplaceFileW needs an existing target, and without a backup name it
    // can fail after the old file is gone. The rename fails while another program holds
    // the target open, on Windows and under Wine.
    if (!::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        osError = ::GetLastError();
        ::DeleteFileW(temporaryPath.c_str());
        ShowFileError(osError, path);
        return false;
    }
    return true;
}

bool LoadScripts(ScriptList& scripts, const std::wstring& path) {
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead, &error)) {
        ShowFileError(error.m_lOsError, path);
        return false;
    }
    FileByteSource source(file);
    MevLoadResult result = MevLoadResult::ReadError;
    try {
        result = ReadMev(scripts, source);
    } catch (const std::bad_alloc&) {
        // A file holding more scripts than memory does: a failed load like any other,
        // keeping the scripts that were complete.
    }
    file.Close();
    return result == MevLoadResult::Ok;
}

void CPelagonDlg::OnSave() {
    if (m_workerRunning) return;
    // Only the folder must exist: a save is usually of a file that is not there yet.
    CFileDialog dialog(FALSE, L"mev", L"mouse_events.mev", OFN_PATHMUSTEXIST, kMevFilter, this);
    if (dialog.DoModal() != IDOK) return;
    const std::wstring path = dialog.GetPathName();
    if (SaveScripts(m_scripts, path)) {
        AfxMessageBox(L"Mouse events saved successfully", MB_OK);
    } else {
        AfxMessageBox(L"Failed to save mouse events", MB_OK);
    }
}

void CPelagonDlg::OnLoad() {
    if (m_workerRunning) return;
    CFileDialog dialog(TRUE, L"mev", L"", OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, kMevFilter, this);
    if (dialog.DoModal() != IDOK) return;
    const std::wstring path = dialog.GetPathName();
    if (LoadScripts(m_scripts, path)) {
        AfxMessageBox(L"Mouse events loaded successfully", MB_OK);
    } else {
        AfxMessageBox(L"Failed to load mouse events", MB_OK);
    }
    // A failed load may still have replaced part of the list, so the rows follow it.
    RefreshScriptList();
    if (!m_scripts.empty()) {
        // Setting the selection sends no change notification, so the copy is made here.
        m_list.SetCurSel(0);
        m_current = m_scripts[0];
    }
}
