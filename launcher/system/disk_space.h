#pragma once
// The free space of a folder's volume, as an unprivileged user may use it.
#include <cstdint>
#include <string>

namespace launcher {

// False when the system cannot tell (the folder is missing, say).
bool free_disk_space(const std::string& folder, uint64_t& bytes);

}  // namespace launcher
