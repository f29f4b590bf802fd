/*
 * Windows: the free space of the folder's volume, through GetDiskFreeSpaceExW.
 */
#include <windows.h>

#include "disk_space.h"
#include "kiln/utf16.h"

namespace launcher {

bool free_disk_space(const std::string& folder, uint64_t& bytes) {
    ULARGE_INTEGER available{};
    // The first out value counts only the space this user may take, quotas included.
    if (!GetDiskFreeSpaceExW(kiln::utf16_from_utf8(folder).c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

}  // namespace launcher
