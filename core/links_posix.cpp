// Links on POSIX: std::filesystem sees them as they are.
#include "kiln/links.h"

namespace kiln {

bool is_link(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& ec) {
    return std::filesystem::canonical(path, ec);
}

}  // namespace kiln
