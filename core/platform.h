#pragma once
// The one seam between the core library and the operating system's file services.
// platform_posix.cpp and platform_windows.cpp implement it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kiln::platform {

// The native path a UTF-8 string names, and back; neither throws (see kiln/utf16.h).
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string utf8_from_path(const std::filesystem::path& path);

FILE* open_file(const std::filesystem::path& path, const char* mode);
// Read-only mapping of a whole existing file; null when it cannot be opened, is empty or fails to map.
const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size);
void unmap(const uint8_t* data, uint64_t size);

}  // namespace kiln::platform
