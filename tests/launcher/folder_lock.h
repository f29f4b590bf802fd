#pragma once
// ctest runs the tests of one program side by side, and they share the program's folder as
// their installation: each test holds this lock while it uses the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "paths.h"

struct FolderLock {
    int fd = -1;
    FolderLock() {
        fd = ::open((launcher::paths().base + ".test-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::flock(fd, LOCK_EX);
    }
    ~FolderLock() {
        if (fd >= 0) ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
};
