/*
 * Swaps a finished working copy into mods/ with three renames: the present entry goes aside, the
 * copy takes its name, and aside is deleted. When the second rename fails, the earlier entry is
 * renamed back.
 */
#include "mod_library_replace.h"

#include "kiln/files.h"
#include "kiln/links.h"

namespace launcher::mods {

namespace fs = std::filesystem;

void replace_entry(const fs::path& work, const fs::path& dest, const fs::path& aside, std::error_code& ec) {
    std::error_code ignored;
    kiln::remove_tree(aside, ignored);
    std::error_code probe;
    bool present = fs::symlink_status(dest, probe).type() != fs::file_type::not_found && !probe;
    ec.clear();
    if (present) {
        kiln::rename_path(dest, aside, ec);
        if (ec) return;
    }
    kiln::rename_path(work, dest, ec);
    if (ec) {
        if (present) kiln::rename_path(aside, dest, ignored);
        return;
    }
    kiln::remove_tree(aside, ignored);
}

}  // namespace launcher::mods
