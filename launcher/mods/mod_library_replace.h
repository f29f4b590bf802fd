#pragma once
// Putting a finished working copy in place of an entry of mods/ without losing the earlier one
// when the rename fails.
#include <filesystem>
#include <system_error>

namespace launcher::mods {

// Moves dest (when present) to aside, renames work to dest, then deletes aside. When the
// rename fails the earlier dest is moved back and ec holds the error.
void replace_entry(const std::filesystem::path& work, const std::filesystem::path& dest,
                   const std::filesystem::path& aside, std::error_code& ec);

}  // namespace launcher::mods
