/*
 * Carries the UTF-8 path interface of files.h over to the platform layer. Most functions only
 * forward, translating its result enum or supplying an error code that is then dropped. shown_path
 * and size_changed do their own work: the first swaps separators, and the second checks the file
 * through std::filesystem.
 */
#include "kiln/files.h"

#include <algorithm>

#include "platform.h"

namespace kiln {

std::filesystem::path fs_path(const std::string& utf8) { return platform::path_from_utf8(utf8); }

std::string utf8_string(const std::filesystem::path& path) { return platform::utf8_from_path(path); }

std::string shown_path(const std::string& utf8) {
    // Only '/' changes to '\', and only where the platform's separator is the backslash; on POSIX
    // the text comes back as given.
    std::string shown = utf8;
    // the bytes stay as they are: a name that is no UTF-8 is escaped where it is shown
    if constexpr (std::filesystem::path::preferred_separator == '\\') std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

FILE* open_file(const std::filesystem::path& path, const char* mode) { return platform::open_file(path, mode); }

FILE* create_new_file(const std::filesystem::path& path, std::error_code& ec) {
    return platform::create_replacing(path, ec);
}

// The error code is dropped; a caller that needs the reason uses the overload that takes ec.
FILE* create_new_file(const std::filesystem::path& path) {
    std::error_code ec;
    return platform::create_replacing(path, ec);
}

// The switch covers all four platform results. A value it does not list also falls through to
// failed.
ReadOpen open_regular_file(const std::filesystem::path& path, FILE*& file, uint64_t& size) {
    switch (platform::open_regular(path, file, size)) {
        case platform::Opened::file: return ReadOpen::file;
        case platform::Opened::missing: return ReadOpen::missing;
        case platform::Opened::not_a_file: return ReadOpen::not_a_file;
        case platform::Opened::failed: break;
    }
    return ReadOpen::failed;
}

const uint8_t* map_file(const std::string& path, uint64_t& size) {
    return platform::map_readonly(fs_path(path), size);
}

// A null view counts as intact, just as unmap_file ignores null.
bool map_intact(const uint8_t* data) { return !data || platform::mapping_intact(data); }

void unmap_file(const uint8_t* data, uint64_t size) {
    if (data) platform::unmap(data, size);
}

bool size_changed(const std::string& path, uint64_t size) {
    std::error_code ec;
    const std::filesystem::path file = fs_path(path);
    // A missing path, or one that is no longer a regular file, counts as changed. The test below
    // also reports changed when file_size fails and sets ec.
    if (!std::filesystem::is_regular_file(file, ec)) return true;
    return std::filesystem::file_size(file, ec) != size || ec;
}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    platform::rename(from, to, ec);
}

}  // namespace kiln
