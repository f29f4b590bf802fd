// Links on Windows: the reparse-point attribute, and the final path the system resolves a name to.
#include <windows.h>

#include <string>

#include "kiln/links.h"

namespace kiln {

std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    // backup semantics open folders too
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec.assign(int(GetLastError()), std::system_category());
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    DWORD error = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= name.size()) {
        ec.assign(int(n == 0 ? error : ERROR_BUFFER_OVERFLOW), std::system_category());
        return {};
    }
    name.resize(n);
    // \\?\C:\x is C:\x and \\?\UNC\server\share is \\server\share
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\" + name.substr(7);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    return std::filesystem::path(name);
}

bool is_link(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return false;
    std::filesystem::path self = real_path(absolute, ec);
    if (ec) return false;
    std::filesystem::path folder = real_path(absolute.parent_path(), ec);
    if (ec) return false;
    std::wstring a = self.wstring(), b = (folder / absolute.filename()).wstring();
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace kiln
