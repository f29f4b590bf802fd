// The folder watch on a change notification handle, polled without waiting.
#include <windows.h>

#include "folder_watch.h"
#include "kiln/files.h"

namespace launcher {

bool folder_changed(FolderWatch& watch, const std::string& folder) {
    if (watch.handle == -1) {
        HANDLE h = FindFirstChangeNotificationW(
            kiln::fs_path(folder).c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
        if (h == INVALID_HANDLE_VALUE) return true;
        watch.handle = reinterpret_cast<intptr_t>(h);
        return true;  // what changed before the watch began is not known
    }
    HANDLE h = reinterpret_cast<HANDLE>(watch.handle);
    // a removed folder may signal nothing, or stay behind until its last handle goes
    const DWORD attributes = GetFileAttributesW(kiln::fs_path(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        folder_watch_close(watch);
        return true;
    }
    const DWORD state = WaitForSingleObject(h, 0);
    if (state == WAIT_TIMEOUT) return false;
    // signalled: armed again for the next change; a handle that fails is made anew next time
    if (state != WAIT_OBJECT_0 || !FindNextChangeNotification(h)) folder_watch_close(watch);
    return true;
}

void folder_watch_close(FolderWatch& watch) {
    if (watch.handle != -1) FindCloseChangeNotification(reinterpret_cast<HANDLE>(watch.handle));
    watch.handle = -1;
}

}  // namespace launcher
