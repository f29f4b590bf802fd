#pragma once
// copy_file onto an existing file: MinGW's libstdc++ refuses overwrite_existing ("File exists"),
// so the old file is removed first.
#include <filesystem>

inline void copy_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::remove(to, ec);
    std::filesystem::copy_file(from, to);
}
