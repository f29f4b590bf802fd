// Links on Windows: the reparse-point attribute, and under wine also the final path the system
// resolves a name to.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "kiln/links.h"

namespace kiln {
namespace {

// wine shows a host's link to a file as that file, without the reparse attribute (a link to a
// folder has it): only there a name must be resolved to tell.
bool links_to_files_hidden() {
    // The lookup runs only on the first call, and the static keeps its answer.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Whether path, an entry of the folder whose resolved path is given, resolves elsewhere.
bool resolves_elsewhere(const std::filesystem::path& path, const std::filesystem::path& resolved_folder) {
    std::error_code ec;
    // The entry is resolved through any links. If it cannot be resolved, it does not count as a
    // link.
    std::filesystem::path self = real_path(path, ec);
    if (ec) return false;
    std::wstring a = self.wstring(), b = (resolved_folder / path.filename()).wstring();
    // The comparison is ordinal and ignores case. An entry is a link when its resolved path
    // differs from its folder's resolved path plus its name, e.g. C:\d\a resolving to C:\e\b.
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) != CSTR_EQUAL;
}

// A listing's time (100 ns ticks since 1601) on the clock of std::filesystem.
uint64_t stamp_of(const FILETIME& time) {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // The offset between the two epochs in 100 ns ticks; subtracting it gives ticks since the
    // epoch that sys_time counts from.
    constexpr int64_t k1601To1970 = 116444736000000000;
    const int64_t ticks = int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime) - k1601To1970;
    std::chrono::sys_time<std::chrono::nanoseconds> at{std::chrono::duration_cast<std::chrono::nanoseconds>(Ticks(ticks))};
    // from_sys moves the time from the system clock's epoch to file_clock's.
    return uint64_t(std::chrono::file_clock::from_sys(at).time_since_epoch().count());
}

// Lists dir depth-first into entries, each real folder followed at once by its contents; a folder
// that is a link is listed but not entered. If the first find reports ERROR_FILE_NOT_FOUND, that
// counts as nothing to list.
bool list_folder(const std::filesystem::path& dir, std::vector<TreeEntry>& entries, std::error_code& ec) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        ec.assign(int(error), std::system_category());
        return false;
    }
    std::filesystem::path resolved_dir;  // under wine, once per folder
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        // The folder's own entry and its parent are skipped; continue still reaches FindNextFileW
        // in the loop condition.
        if (name == L"." || name == L"..") continue;
        TreeEntry entry;
        entry.path = dir / name;
        const DWORD attributes = data.dwFileAttributes;
        // A reparse point is marked only as a link, never as a folder too, so the recursion below
        // does not follow it.
        entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.folder = !entry.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.file = !entry.link && !entry.folder;
        // Two 32-bit halves are joined, e.g. high 1 and low 0 give 4294967296.
        entry.size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        entry.stamp = stamp_of(data.ftLastWriteTime);
        if (entry.file && links_to_files_hidden()) {
            // The folder is resolved once, for the first file that needs it. A failure sets ec and
            // stops the listing.
            if (resolved_dir.empty()) resolved_dir = real_path(dir, ec);
            if (ec) break;
            if (resolves_elsewhere(entry.path, resolved_dir)) {
                entry.link = true;
                entry.file = false;
            }
        }
        const bool walk = entry.folder;
        std::filesystem::path sub = entry.path;
        // entry.path is copied to sub before entry is moved into the vector.
        entries.push_back(std::move(entry));
        // The recursion comes right after the folder's own entry, so a folder always precedes its
        // contents; a failure below stops this level as well.
        if (walk && !list_folder(sub, entries, ec)) break;
    } while (FindNextFileW(find, &data));
    // ec set by a break means failure. Otherwise the loop ended because FindNextFileW failed, and
    // only ERROR_NO_MORE_FILES counts as a normal end.
    if (ec) {
        ok = false;
    } else if (DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
        ec.assign(int(error), std::system_category());
        ok = false;
    }
    // The handle is closed on every path once the first find has succeeded.
    FindClose(find);
    return ok;
}

}  // namespace

std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    // backup semantics open folders too
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec.assign(int(GetLastError()), std::system_category());
        return {};
    }
    // The first try uses MAX_PATH characters. The call returns the length without the terminator,
    // or the size it needs with the terminator when the buffer is too small, which triggers the
    // single retry.
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    // The error is read before CloseHandle, which could change it.
    DWORD error = GetLastError();
    CloseHandle(h);
    // A buffer that is still too small after the retry is reported as ERROR_BUFFER_OVERFLOW.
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
    // A path whose attributes cannot be read is not a link.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    if (!links_to_files_hidden()) return false;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return false;
    std::filesystem::path folder = real_path(absolute.parent_path(), ec);
    // The parent is resolved on its own, so only the last name can make the two paths differ.
    return !ec && resolves_elsewhere(absolute, folder);
}

bool list_tree(const std::filesystem::path& root, std::vector<TreeEntry>& entries, std::error_code& ec) {
    ec.clear();
    return list_folder(root, entries, ec);
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A path that is already gone counts as 0 removed and is not an error.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ec.assign(int(error), std::system_category());
        return 0;
    }
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    std::uintmax_t removed = 0;
    // A folder that is a link is removed by itself and never emptied, so the folder it leads to
    // keeps its contents.
    if (folder && !is_link(path)) {
        std::vector<std::filesystem::path> entries;
        // The names are gathered before anything is removed, so deleting does not disturb the
        // iteration.
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) return removed;
        for (const std::filesystem::path& entry : entries) {
            removed += remove_tree(entry, ec);
            if (ec) return removed;
        }
    }
    // DeleteFileW and RemoveDirectoryW refuse read-only entries, so the flag is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // a folder link goes as a folder, which removes the link and not what it leads to
    if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
        ec.assign(int(GetLastError()), std::system_category());
        return removed;
    }
    // The count includes path itself; e.g. a folder with two files gives 3.
    return removed + 1;
}

}  // namespace kiln
