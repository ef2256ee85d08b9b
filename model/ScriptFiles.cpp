#include "model/ScriptFiles.h"

#include <windows.h>

#include <new>

#include "framework/File.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/SafeFileWrite.h"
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

// The description Save shows before "Failed to save mouse events", ERROR_SUCCESS when it shows
// none. A refused target is access denied, as Windows answers a rename over a folder; a failure
// once the new file was open has only the fixed text.
DWORD DescriptionOf(const SafeWriteFailure& failure) {
    switch (failure.step) {
    case SafeWriteFailure::Step::TargetIsFolder:
    case SafeWriteFailure::Step::TargetIsReadOnly:
    case SafeWriteFailure::Step::TargetIsNotARegularFile:
        return ERROR_ACCESS_DENIED;
    case SafeWriteFailure::Step::CreateNewFile:
    case SafeWriteFailure::Step::Rename:
        return failure.osError;
    default:
        return ERROR_SUCCESS;
    }
}

}  // namespace

bool SaveScripts(const ScriptList& scripts, const std::wstring& path) {
    return SaveScripts(scripts, path, SaveSinkFilter());
}

bool SaveScripts(const ScriptList& scripts, const std::wstring& path, const SaveSinkFilter& filter) {
    // The new list goes to a file of its own first, so that a failure at any point leaves the
    // file the user had exactly as it was.
    SafeWriteFailure failure;
    const bool saved = WriteFileSafely(
        path,
        [&](CFile& file) {
            FileByteSink fileSink(file);
            ByteSink& sink = filter ? filter(fileSink) : fileSink;
            return WriteMev(scripts, sink);
        },
        failure);
    if (saved) return true;
    const DWORD description = DescriptionOf(failure);
    if (description != ERROR_SUCCESS) ShowFileError(description, path);
    return false;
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
