/*
 * Reads a small text file whole. It refuses a file that is not a regular file, is larger than
 * limit, grows past limit while being read, or fails to read, and it builds the localised error
 * messages for those cases. read_small_file reports through SmallRead: text is cleared on every
 * failure, and error stays empty on success and on missing.
 */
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

// Whole mebibytes print as MiB and anything else as kibibytes rounded up: 2097152 gives "2 MiB",
// and 1536 gives "2 KiB".
std::string size_text(uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// Returns failed with text emptied, so callers never see a partial read.
SmallRead fail(std::string& text, std::string& error, std::string message) {
    text.clear();
    error = std::move(message);
    return SmallRead::failed;
}

}  // namespace

std::string too_large_error(const std::string& name, uint64_t limit) {
    return name + tr(" is larger than ", " tem mais de ") + size_text(limit);
}

std::string changed_error(const std::string& name) {
    return name + tr(" changed while it was read.", " mudou enquanto era lido.");
}

std::string not_a_file_error(const std::string& name) {
    return name + tr(" is not a file.", " não é um arquivo.");
}

bool special_file(const std::string& path) { return platform::special_file(fs_path(path)); }

SmallRead read_small_file(const std::string& path, uint64_t limit, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    // Opened first, then looked at: a name asked about and then opened could be another file
    // by then, a pipe that blocks the open.
    FILE* file = nullptr;
    uint64_t size = 0;
    switch (platform::open_regular(fs_path(path), file, size)) {
        case platform::Opened::missing: return SmallRead::missing;
        case platform::Opened::not_a_file: return fail(text, error, not_a_file_error(path));
        case platform::Opened::failed: return fail(text, error, tr("could not read ", "não foi possível ler ") + path);
        case platform::Opened::file: break;
    }
    // A file already over limit by its reported size is closed without being read.
    if (size > limit) {
        std::fclose(file);
        return fail(text, error, too_large_error(path, limit));
    }
    char buffer[16384];
    size_t n;
    bool over = false;
    while (!over && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // text never exceeds limit, so limit - text.size() cannot wrap; a read that would cross
        // limit is dropped whole and reported as too large.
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
