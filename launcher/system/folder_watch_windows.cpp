// No system watch here: a change notification holds the folder (under wine a folder removed
// while it is held stays until the handle closes, and the watcher is told nothing), so each
// question is one short look at the folder itself: which folder stands at the name, and its
// last-write time, which moves when an entry is added, removed or renamed. A file written over
// in place moves only its own time; the caller's periodic listing shows that.
#include <windows.h>

#include "folder_watch.h"
#include "kiln/files.h"

namespace launcher {
namespace {

bool look(const std::string& folder, FolderWatch& now) {
    const HANDLE h = CreateFileW(kiln::fs_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    now.device = info.dwVolumeSerialNumber;
    now.node = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    now.time = uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    return ok;
}

}  // namespace

bool folder_changed(FolderWatch& watch, const std::string& folder) {
    FolderWatch now;
    if (!look(folder, now)) {
        folder_watch_close(watch);
        return true;
    }
    const bool first = watch.handle < 0;
    const bool changed = now.device != watch.device || now.node != watch.node || now.time != watch.time;
    now.handle = 0;  // a look was taken; nothing is held
    watch = now;
    return first || changed;
}

void folder_watch_close(FolderWatch& watch) { watch.handle = -1; }

}  // namespace launcher
