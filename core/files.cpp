#include "kiln/files.h"

#include "platform.h"

namespace kiln {

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_string(const std::filesystem::path& path) {
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

FILE* open_file(const std::filesystem::path& path, const char* mode) { return platform::open_file(path, mode); }

const uint8_t* map_file(const std::string& path, uint64_t& size) {
    return platform::map_readonly(fs_path(path), size);
}

void unmap_file(const uint8_t* data, uint64_t size) {
    if (data) platform::unmap(data, size);
}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    platform::rename(from, to, ec);
}

}  // namespace kiln
