// POSIX file systems tell letter case apart and know no second names of an entry.
#include "kiln/files.h"
#include "kiln/names.h"

namespace kiln {

bool same_entry_name(const std::string& a, const std::string& b) { return a == b; }

std::string entry_long_name(const std::filesystem::path& path) { return utf8_string(path.filename()); }

}  // namespace kiln
