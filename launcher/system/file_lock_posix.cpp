// File locks on POSIX: an open-file-description lock (F_OFD_SETLK) on the whole file, which the
// kernel drops with the last descriptor of that open, and which a probe can look at with
// F_OFD_GETLK without taking it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "file_lock.h"
#include "kiln/errors.h"

namespace launcher {
namespace {

std::string reason_of(int error) { return kiln::error_text(std::error_code(error, std::generic_category())); }

bool regular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

struct flock whole_file(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;  // from 0 to the end, however far the file grows; l_pid 0 as OFD locks want
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes what stands at path when it is not a regular file: a link itself, not what it names;
// a folder only when it is empty. Under an flock on the folder, so that two launchers that
// replace it at once never remove the lock file the other has just made: nothing of ours
// removes a regular file there. 0, or the error that kept it.
int clear_odd_entry(const std::string& path) {
    const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
    }
    int error = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        if (::rmdir(path.c_str()) != 0 && errno != ENOENT) error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) error = errno;
    }
    ::close(folder);  // and with it the flock
    return error;
}

}  // namespace

LockResult try_lock_file(const std::string& path, FileLock& lock) {
    lock.reason.clear();
    // a few rounds: another launcher may replace an odd entry between our looks
    for (int round = 0; round < 4; ++round) {
        // not through a link, and a pipe does not block the open
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        const int open_error = errno;
        if (fd >= 0 && regular(fd)) {
            struct flock range = whole_file(F_WRLCK);
            if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
                lock.handle = fd;
                return LockResult::Taken;
            }
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES) return LockResult::Held;
            lock.reason = reason_of(error);
            return LockResult::Unavailable;
        }
        if (fd >= 0) ::close(fd);
        struct stat st {};
        if (fd < 0 && (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))) {
            lock.reason = reason_of(open_error);
            return LockResult::Unavailable;
        }
        if (const int error = clear_odd_entry(path); error != 0) {
            lock.reason = reason_of(error);
            return LockResult::NotAFile;
        }
    }
    lock.reason = reason_of(EBUSY);
    return LockResult::Unavailable;
}

void unlock_file(FileLock& lock) {
    if (lock.handle < 0) return;
    ::close(int(lock.handle));
    lock.handle = -1;
}

bool lock_file_held(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock range = whole_file(F_WRLCK);
    const bool held = regular(fd) && ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    ::close(fd);  // an OFD lock belongs to its own open: closing this one touches no lock
    return held;
}

}  // namespace launcher
