#include "kiln/small_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/language.h"
#include "platform.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;

std::string size_text(uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

SmallRead fail(std::string& text, std::string& error, std::string message) {
    text.clear();
    error = std::move(message);
    return SmallRead::failed;
}

}  // namespace

std::string too_large_error(const std::string& name, uint64_t limit) {
    return name + tr(" is larger than ", " tem mais de ") + size_text(limit);
}

std::string not_a_file_error(const std::string& name) {
    return name + tr(" is not a file.", " não é um arquivo.");
}

bool special_file(const std::string& path) { return platform::special_file(fs_path(path)); }

SmallRead read_small_file(const std::string& path, uint64_t limit, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    const fs::path p = fs_path(path);
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    // A name longer than the system allows cannot be there either.
    if (status.type() == fs::file_type::not_found || ec == std::errc::filename_too_long) return SmallRead::missing;
    if (ec) return fail(text, error, tr("could not read ", "não foi possível ler ") + path);
    if (status.type() != fs::file_type::regular) return fail(text, error, not_a_file_error(path));
    const uintmax_t size = fs::file_size(p, ec);
    if (!ec && size > limit) return fail(text, error, too_large_error(path, limit));

    FILE* file = open_file(p, "rb");
    if (!file) return fail(text, error, tr("could not read ", "não foi possível ler ") + path);
    char buffer[16384];
    size_t n;
    bool over = false;
    while (!over && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        over = n > limit - text.size();  // it grew since its size was read
        if (!over) text.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (over) return fail(text, error, too_large_error(path, limit));
    if (failed) return fail(text, error, tr("could not read ", "não foi possível ler ") + path);
    return SmallRead::ok;
}

}  // namespace kiln
