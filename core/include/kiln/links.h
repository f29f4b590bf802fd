#pragma once
// Links in the file system: what a folder mod or an unpacked package may lead to. On Windows
// std::filesystem cannot tell a link from what it leads to, so this asks the system itself.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kiln {

// Whether the entry at path is itself a link: a symbolic link, on Windows also a junction or any
// other reparse point, or a name that resolves elsewhere than its folder does (as wine shows a
// host's links to files). False for a missing entry.
bool is_link(const std::filesystem::path& path);

// The path with every link on the way resolved; empty, with ec set, when it cannot be.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& ec);

// One entry of a folder tree, as the folder's own listing tells it.
struct TreeEntry {
    std::filesystem::path path;
    bool link = false;    // the entry itself is a link (to a file or a folder): see is_link
    bool folder = false;  // a folder that is no link; its entries follow it
    bool file = false;    // a regular file that is no link
    uint64_t size = 0;    // a file's length
    uint64_t stamp = 0;   // a file's last-write time, as ticks of the file-system clock
};

// Lists every entry under root, each folder before its entries, never walking into a linked
// folder. False, with ec set, on the first error. On Windows the listing alone tells a link
// (its reparse attribute), so the tree costs no query per file.
bool list_tree(const std::filesystem::path& root, std::vector<TreeEntry>& entries, std::error_code& ec);

// Removes path and, when it is a folder, everything in it, as std::filesystem::remove_all does;
// a link inside is removed as the link, never followed (on Windows remove_all would empty the
// folder a junction leads to). The count of entries removed; ec set on the first failure.
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec);

}  // namespace kiln
