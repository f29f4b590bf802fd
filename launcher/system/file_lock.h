#pragma once
// A lock that other launchers of the same installation see: taken on a file, held until it is
// released or the process ends, however it ends (the system drops it then).
#include <cstdint>
#include <string>

namespace launcher {

struct FileLock {
    intptr_t handle = -1;  // the open lock file, -1 when none is held
};

enum class LockResult { Taken, Held, Unavailable };

// Takes the lock on the file at path (a UTF-8 path; the file is made when missing) without
// waiting: Held when another process holds it, Unavailable when the file cannot be opened.
LockResult try_lock_file(const std::string& path, FileLock& lock);
// Releases a lock that try_lock_file took; nothing for one it did not.
void unlock_file(FileLock& lock);
// Whether another holder has the lock on the file at path now; false when there is no such
// file. Creates nothing and leaves the lock free.
bool lock_file_held(const std::string& path);

}  // namespace launcher
