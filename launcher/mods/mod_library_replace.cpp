#include "mod_library_replace.h"

namespace launcher::mods {

namespace fs = std::filesystem;

void replace_entry(const fs::path& work, const fs::path& dest, const fs::path& aside, std::error_code& ec) {
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    std::error_code probe;
    bool present = fs::symlink_status(dest, probe).type() != fs::file_type::not_found && !probe;
    ec.clear();
    if (present) {
        fs::rename(dest, aside, ec);
        if (ec) return;
    }
    fs::rename(work, dest, ec);
    if (ec) {
        if (present) fs::rename(aside, dest, ignored);
        return;
    }
    fs::remove_all(aside, ignored);
}

}  // namespace launcher::mods
