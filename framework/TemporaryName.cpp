#include "framework/TemporaryName.h"

#include <windows.h>

#include <cwchar>

std::wstring TemporaryNameFor(const std::wstring& path, unsigned attempt) {
    static unsigned s_counter = 0;
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".~tmp%lx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  s_counter++ + attempt);
    return path + suffix;
}
