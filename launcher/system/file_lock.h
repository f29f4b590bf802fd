#pragma once
// A lock that other launchers of the same installation see: taken on a file, held until it is
// released or the process ends, however it ends (the system drops it then).
#include <cstdint>
#include <string>

namespace launcher {

struct FileLock {
    intptr_t handle = -1;  // the open lock file, -1 when none is held
    std::string reason;    // why it was not taken (the system's words), for NotAFile and Unavailable
};

enum class LockResult { Taken, Held, NotAFile, Unavailable };

// Takes the lock on the file at path (a UTF-8 path; the file is made when missing) without
// waiting. Whatever else stands at path (a link, whose target is left alone, an empty folder,
// a pipe) is replaced by a lock file first, so the lock never goes through a link. Held when
// another process holds it; NotAFile when what stands there cannot be replaced (a folder
// with files in it); Unavailable when the file cannot be made or opened.
LockResult try_lock_file(const std::string& path, FileLock& lock);
// Releases a lock that try_lock_file took; nothing for one it did not.
void unlock_file(FileLock& lock);
// Whether another holder has the lock on the file at path now; false when there is no such
// file. Creates nothing. On POSIX it leaves the lock alone; on Windows it holds the lock for an
// instant, which try_lock_file there waits out.
bool lock_file_held(const std::string& path);

// Why a lock that is not Held could not be taken, for the player, in the current language:
// NotAFile says what stands at path; Unavailable says that `what` (such as "the build lock ")
// could not be created there. Both with the system's reason.
std::string lock_trouble_text(LockResult result, const std::string& path, const std::string& what,
                              const std::string& reason);

}  // namespace launcher
