#pragma once
// The file-system boundary: paths are UTF-8 strings until a file is touched.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kiln {

// Neither throws: bytes that are not UTF-8 become U+FFFD (a file of that name is then simply
// not found), and so does a name the file system holds that UTF-8 cannot express.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_string(const std::filesystem::path& path);

// Opens a C stream; mode is an ASCII C mode string ("rb", "wb", "w"). Null on failure.
FILE* open_file(const std::filesystem::path& path, const char* mode);

// Maps a whole file read-only. Null for a missing, unreadable or empty file.
const uint8_t* map_file(const std::string& path, uint64_t& size);
void unmap_file(const uint8_t* data, uint64_t size);

}  // namespace kiln
