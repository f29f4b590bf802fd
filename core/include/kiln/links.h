#pragma once
// Links in the file system: what a folder mod or an unpacked package may lead to. On Windows
// std::filesystem cannot tell a link from what it leads to, so this asks the system itself.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace kiln {

// Whether the entry at path is itself a link: a symbolic link, on Windows also a junction or any
// other reparse point, or a name that resolves elsewhere than its folder does (as wine shows a
// host's links to files). False for a missing entry.
bool is_link(const std::filesystem::path& path);

// The path with every link on the way resolved; empty, with ec set, when it cannot be.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& ec);

// Removes path and, when it is a folder, everything in it, as std::filesystem::remove_all does;
// a link inside is removed as the link, never followed (on Windows remove_all would empty the
// folder a junction leads to). The count of entries removed; ec set on the first failure.
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec);

}  // namespace kiln
