// File locks on Windows: LockFileEx on one byte, which the system drops when the handle closes,
// also when the process ends. The lock file's handle does not share deletion, so nobody can
// remove or rename a lock file that a launcher has open.
#include <windows.h>

#include <system_error>

#include "file_lock.h"
#include "kiln/errors.h"
#include "kiln/utf16.h"

namespace launcher {
namespace {

// A probe holds the lock for an instant: a taker that meets it tries again this many times,
// this far apart, before it calls the lock held.
constexpr int kTakeTries = 25;
constexpr DWORD kTakePauseMs = 8;

std::string reason_of(DWORD error) { return kiln::error_text(std::error_code(int(error), std::system_category())); }

// A link (of any kind) or a folder: what the name itself is, not what it leads to.
bool odd_entry(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// Removes a link itself (never what it names), an empty folder, or a file that is no link but
// stands there with a folder's or a link's marks. A lock file that a launcher holds cannot go:
// its handle does not share deletion. 0, or the error that kept it.
DWORD clear_odd_entry(const std::wstring& path, DWORD attributes) {
    BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (removed) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

LockResult take_once(const std::wstring& path, FileLock& lock) {
    for (int round = 0; round < 4; ++round) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (odd_entry(attributes)) {
            if (const DWORD error = clear_odd_entry(path, attributes); error != 0) {
                lock.reason = reason_of(error);
                return LockResult::NotAFile;
            }
            continue;
        }
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION) return LockResult::Held;
            if (odd_entry(GetFileAttributesW(path.c_str()))) continue;  // replaced meanwhile
            lock.reason = reason_of(error);
            return LockResult::Unavailable;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(file, &info) && odd_entry(info.dwFileAttributes)) {
            CloseHandle(file);
            continue;
        }
        OVERLAPPED at{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockResult::Held;
            lock.reason = reason_of(error);
            return LockResult::Unavailable;
        }
        lock.handle = reinterpret_cast<intptr_t>(file);
        return LockResult::Taken;
    }
    lock.reason = reason_of(ERROR_BUSY);
    return LockResult::Unavailable;
}

}  // namespace

LockResult try_lock_file(const std::string& path, FileLock& lock) {
    lock.reason.clear();
    const std::wstring wide = kiln::utf16_from_utf8(path);
    LockResult result = take_once(wide, lock);
    for (int tries = 1; result == LockResult::Held && tries < kTakeTries; ++tries) {
        Sleep(kTakePauseMs);
        result = take_once(wide, lock);
    }
    return result;
}

void unlock_file(FileLock& lock) {
    if (lock.handle == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
    lock.handle = -1;
}

bool lock_file_held(const std::string& path) {
    const std::wstring wide = kiln::utf16_from_utf8(path);
    if (odd_entry(GetFileAttributesW(wide.c_str()))) return false;  // no lock is ever taken through one
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    // Windows cannot ask about a lock without taking it: this one is let go at once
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
