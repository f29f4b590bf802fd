#pragma once
// Removing a test's folder tree, for tests that link the core library.
#include <filesystem>
#include <system_error>

#include "kiln/links.h"
#include "test_support.h"

namespace test_support {

// Removes a folder with everything in it as the launcher does (kiln::remove_tree: links inside
// are removed as themselves, never followed); under wine the host removes what that cannot, such
// as a name longer than a Windows path.
inline void remove_tree(const std::filesystem::path& path) {
    std::error_code ec;
    kiln::remove_tree(path, ec);
    if (ec && host_tools_available() && std::filesystem::exists(path, ec)) run_host("rm -rf " + host_quote(path));
}

}  // namespace test_support
