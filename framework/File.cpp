#include "framework/File.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "framework/SystemErrorText.h"

namespace {

// Replaces every %1 in `pattern` with `fileName`.
std::wstring Substitute(const std::wstring& pattern, const std::wstring& fileName) {
    std::wstring text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L'1') {
            text += fileName;
            // Skips the digit as well. The inserted name is not scanned again, so a file called
            // "a%1.txt" comes through unchanged.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace

std::wstring DescribeFileError(DWORD osError, const std::wstring& fileName) {
    switch (osError) {
    case ERROR_FILE_NOT_FOUND:
        return Substitute(L"%1 was not found.", fileName);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return Substitute(L"All or part of the path %1 is not valid.", fileName);
    case ERROR_ACCESS_DENIED:
        return Substitute(L"Access to %1 was denied.", fileName);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Substitute(L"Encountered a sharing violation while accessing %1.", fileName);
    default:
        break;
    }
    const std::wstring systemText = SystemErrorText(osError);
    if (!systemText.empty()) {
        // The system's text is appended after the substitution, so a %1 inside it is left alone.
        return Substitute(L"An error occurred while accessing %1: ", fileName) + systemText + L".";
    }
    // The largest DWORD, 4294967295, has ten digits, so it fits with room to spare.
    wchar_t code[32];
    std::swprintf(code, 32, L"%lu", static_cast<unsigned long>(osError));
    return Substitute(L"An error occurred while accessing %1 (error ", fileName) + code + L").";
}

BOOL CFileException::GetErrorMessage(LPWSTR buffer, UINT capacity, PUINT helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    if (buffer == nullptr || capacity == 0) return FALSE;
    if (m_lOsError == ERROR_SUCCESS) {
        buffer[0] = L'\0';
        return FALSE;
    }
    const std::wstring text = DescribeFileError(m_lOsError, m_strFileName);
    // Capacity is at least 1 here, so the subtraction cannot wrap. A capacity of 10 keeps up to 9
    // characters and puts the terminator at index 9 or earlier.
    const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
    text.copy(buffer, length);
    buffer[length] = L'\0';
    return TRUE;
}

BOOL CFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    if (IsOpen()) Close();
    const bool writing = (flags & modeWrite) != 0;
    const DWORD access = writing ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (flags & modeCreateNew) {
        disposition = CREATE_NEW;
    } else if (flags & modeCreate) {
        disposition = CREATE_ALWAYS;
    }
    // Share mode 0: nobody else may open the file while this handle lives.
    HANDLE handle = ::CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            error->m_lOsError = ::GetLastError();
            error->m_strFileName = path;
        }
        return FALSE;
    }
    m_file.reset(handle);
    m_path = path;
    return TRUE;
}

bool CFile::Write(const void* data, std::size_t size) {
    if (!IsOpen()) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000u));
        DWORD written = 0;
        if (!::WriteFile(m_file.get(), bytes, chunk, &written, nullptr) || written != chunk) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool CFile::Read(void* data, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (!IsOpen()) return false;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, 0x40000000u));
    DWORD read = 0;
    if (!::ReadFile(m_file.get(), data, chunk, &read, nullptr)) return false;
    got = read;
    return true;
}

bool CFile::Flush() {
    return IsOpen() && ::FlushFileBuffers(m_file.get()) != FALSE;
}

bool CFile::Close() {
    if (!IsOpen()) return false;
    return m_file.close();
}
