#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>

#include "framework/UniqueOwner.h"

// Why a file could not be opened or replaced: the Win32 error and the path it was about.
class CFileException {
public:
    CFileException() = default;
    CFileException(DWORD osError, std::wstring fileName)
        : m_lOsError(osError), m_strFileName(std::move(fileName)) {}

    // One line naming the file, cut to `capacity` - 1 characters and terminated.
    // FALSE (and an empty buffer) when there is no cause to describe.
    BOOL GetErrorMessage(LPWSTR buffer, UINT capacity, PUINT helpContext = nullptr) const;

    DWORD m_lOsError = ERROR_SUCCESS;
    std::wstring m_strFileName;
};

// The one-line description for `osError` about `fileName`, uncut.
std::wstring DescribeFileError(DWORD osError, const std::wstring& fileName);

// A binary file over a Win32 handle, always opened without sharing. Every operation
// reports its result; a file still open when this goes is closed without looking.
class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        // Create a file that must not exist yet; with modeWrite.
        modeCreateNew = 0x20000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Nonzero when open. On failure `error` (if given) holds the cause and the path.
    BOOL Open(LPCWSTR path, UINT flags, CFileException* error = nullptr);
    // False unless every byte was written.
    bool Write(const void* data, std::size_t size);
    // Reads up to `capacity` bytes; got == 0 at the end of the file. False on an error.
    bool Read(void* data, std::size_t capacity, std::size_t& got);
    // Asks the system to put everything written so far on the disk.
    bool Flush();
    // False when closing reported an error; the handle is gone either way.
    bool Close();

    bool IsOpen() const { return static_cast<bool>(m_file); }
    const std::wstring& GetFilePath() const { return m_path; }

private:
    UniqueFileHandle m_file;
    std::wstring m_path;
};
