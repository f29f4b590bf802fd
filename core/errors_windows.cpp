// Error texts on Windows: FormatMessageW for the system's error numbers. The C++ runtime reads
// them through the narrow code page, which is not UTF-8.
#include <windows.h>

#include "kiln/errors.h"
#include "kiln/files.h"

namespace kiln {
namespace {

std::string system_text(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    if (wide.empty()) return "error " + std::to_string(code);
    return utf8_string(std::filesystem::path(wide));
}

}  // namespace

std::string error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return system_text(DWORD(ec.value()));
    return ec.message();
}

bool file_in_use(const std::filesystem::path& file, const std::error_code& ec) {
    if (ec.category() != std::system_category()) return false;
    switch (ec.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return true;
        case ERROR_ACCESS_DENIED: {
            // what replacing a mapped file answers; a read-only file or a folder answers it too
            DWORD attributes = GetFileAttributesW(file.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
        }
        default:
            return false;
    }
}

}  // namespace kiln
