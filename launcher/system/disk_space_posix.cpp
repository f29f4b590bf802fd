/*
 * POSIX: the free space of the folder's volume, through statvfs.
 */
#include <sys/statvfs.h>

#include "disk_space.h"

namespace launcher {

bool free_disk_space(const std::string& folder, uint64_t& bytes) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    // f_bavail leaves out blocks kept for root; each block is f_frsize bytes.
    bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}

}  // namespace launcher
