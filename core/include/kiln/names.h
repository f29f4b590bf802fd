#pragma once
// Entry names as the file system sees them: when two spellings name one entry, and the names
// Windows keeps for its devices.
#include <filesystem>
#include <string>

namespace kiln {

// Whether two names of entries in one folder name the same entry: byte for byte on POSIX,
// without regard to letter case on Windows (as the system compares names).
bool same_entry_name(const std::string& a, const std::string& b);

// The name the system gives the existing entry at path: on Windows its long name, which differs
// from the path's own file name when that is a short 8.3 alias ("SCRE~0VF" for "screenshots");
// elsewhere, or when the entry does not exist, the path's own file name.
std::string entry_long_name(const std::filesystem::path& path);

// Whether a file name is one Windows reserves for a device whatever its extension: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 or LPT1 to LPT9 (and COM or LPT with a superscript
// 1, 2 or 3), in any letter case ("nul.txt", "Com1" and "AUX .sav" are; "console", "com0" and
// "lpt10" are not).
bool reserved_device_name(const std::string& name);

}  // namespace kiln
