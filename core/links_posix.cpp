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

// remove_all here already removes a link as itself
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
    return std::filesystem::remove_all(path, ec);
}

}  // namespace kiln
