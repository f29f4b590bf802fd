// Links on Windows: the reparse-point attribute, and the final path the system resolves a name to.
#include <windows.h>

#include <string>
#include <vector>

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

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ec.assign(int(error), std::system_category());
        return 0;
    }
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    std::uintmax_t removed = 0;
    if (folder && !is_link(path)) {
        std::vector<std::filesystem::path> entries;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) return removed;
        for (const std::filesystem::path& entry : entries) {
            removed += remove_tree(entry, ec);
            if (ec) return removed;
        }
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // a folder link goes as a folder, which removes the link and not what it leads to
    if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
        ec.assign(int(GetLastError()), std::system_category());
        return removed;
    }
    return removed + 1;
}

}  // namespace kiln
