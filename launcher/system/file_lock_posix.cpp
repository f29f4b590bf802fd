// File locks on POSIX: flock on the open file, which the kernel drops with the last descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "file_lock.h"

namespace launcher {

LockResult try_lock_file(const std::string& path, FileLock& lock) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return LockResult::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? LockResult::Held : LockResult::Unavailable;
    }
    lock.handle = fd;
    return LockResult::Taken;
}

void unlock_file(FileLock& lock) {
    if (lock.handle < 0) return;
    ::close(int(lock.handle));
    lock.handle = -1;
}

bool lock_file_held(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    ::close(fd);  // also lets go of the lock just taken
    return held;
}

}  // namespace launcher
