// File locks on Windows: LockFileEx on one byte, which the system drops when the handle closes,
// also when the process ends.
#include <windows.h>

#include "file_lock.h"
#include "kiln/utf16.h"

namespace launcher {

LockResult try_lock_file(const std::string& path, FileLock& lock) {
    HANDLE file = CreateFileW(kiln::utf16_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? LockResult::Held : LockResult::Unavailable;
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::Held : LockResult::Unavailable;
    }
    lock.handle = reinterpret_cast<intptr_t>(file);
    return LockResult::Taken;
}

void unlock_file(FileLock& lock) {
    if (lock.handle == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
    lock.handle = -1;
}

bool lock_file_held(const std::string& path) {
    HANDLE file = CreateFileW(kiln::utf16_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    OVERLAPPED at{};
    bool held = false;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        UnlockFileEx(file, 0, 1, 0, &at);
    else if (const DWORD error = GetLastError(); error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        held = true;
    CloseHandle(file);
    return held;
}

}  // namespace launcher
