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

// The iterator keeps each entry's type from the listing and does not follow linked folders.
bool list_tree(const std::filesystem::path& root, std::vector<TreeEntry>& entries, std::error_code& ec) {
    std::filesystem::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        TreeEntry entry;
        entry.path = it->path();
        std::filesystem::file_status status = it->symlink_status(ec);
        if (ec) return false;
        entry.link = std::filesystem::is_symlink(status);
        entry.folder = std::filesystem::is_directory(status);
        entry.file = std::filesystem::is_regular_file(status);
        if (entry.file) {
            entry.size = it->file_size(ec);
            if (ec) return false;
            entry.stamp = uint64_t(it->last_write_time(ec).time_since_epoch().count());
            if (ec) return false;
        }
        entries.push_back(std::move(entry));
    }
    return !ec;
}

// remove_all here already removes a link as itself
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
    return std::filesystem::remove_all(path, ec);
}

}  // namespace kiln
