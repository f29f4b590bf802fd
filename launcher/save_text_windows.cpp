/*
 * Converts a byte string in Windows code page 932 to UTF-16 through the Windows API, giving an
 * empty string for empty or unconvertible input.
 */
#include <windows.h>

#include "save_text.h"

namespace launcher {

std::u16string sjis_to_utf16(const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace launcher
