#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "kiln/files.h"
#include "paths.h"

namespace launcher {

bool folder_writable(const std::string& folder) {
    // A name of this call alone, so that two launchers never remove each other's probe.
    const std::filesystem::path probe =
        kiln::fs_path(folder) / kiln::fs_path(".vk3-write-test-" + std::to_string(std::random_device{}()));
    FILE* file = kiln::open_file(probe, "wb");
    if (!file) return false;
    const bool written = std::fputc('1', file) != EOF;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return written && closed;
}

}  // namespace launcher
