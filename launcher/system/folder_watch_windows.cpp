// No system watch here: a change notification holds the folder (under wine a folder removed
// while it is held stays until the handle closes, and the watcher is told nothing). Instead
// each question is one pass of the system's own folder listing, which brings every entry's
// name, size and times at once, reduced to a digest: no look at each file, nothing held
// between questions, and what stands at the name is what is read.
#include <windows.h>

#include <cwchar>

#include "folder_watch.h"
#include "kiln/files.h"

namespace launcher {
namespace {

bool digest(const std::string& folder, uint64_t& out) {
    std::wstring pattern = kiln::fs_path(folder).wstring();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return false;
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    auto mix = [&h](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    do {
        mix(entry.cFileName, (std::wcslen(entry.cFileName) + 1) * sizeof(wchar_t));
        mix(&entry.dwFileAttributes, sizeof entry.dwFileAttributes);
        mix(&entry.nFileSizeHigh, sizeof entry.nFileSizeHigh);
        mix(&entry.nFileSizeLow, sizeof entry.nFileSizeLow);
        mix(&entry.ftLastWriteTime, sizeof entry.ftLastWriteTime);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    out = h;
    return true;
}

}  // namespace

bool folder_changed(FolderWatch& watch, const std::string& folder) {
    uint64_t now = 0;
    if (!digest(folder, now)) {
        folder_watch_close(watch);
        return true;
    }
    const bool changed = watch.handle < 0 || now != watch.time;
    watch.handle = 0;  // a digest was taken; nothing is held
    watch.time = now;
    return changed;
}

void folder_watch_close(FolderWatch& watch) { watch.handle = -1; }

}  // namespace launcher
