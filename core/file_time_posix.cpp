// File times on POSIX: std::filesystem reads them in full.
#include "kiln/files.h"

namespace kiln {

std::filesystem::file_time_type write_time(const std::filesystem::path& path, std::error_code& ec) {
    return std::filesystem::last_write_time(path, ec);
}

}  // namespace kiln
