#include "mod_copy.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kiln/files.h"
#include "mod_library.h"

namespace launcher::mods {

namespace {

constexpr size_t kPiece = 1 << 20;

std::error_code system_error_or(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

bool stop_requested() { return g_worker.stop.load(); }

void copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (stop_requested()) {
        ec = std::make_error_code(std::errc::operation_canceled);
        return;
    }
    errno = 0;
    FILE* in = kiln::open_file(from, "rb");
    if (!in) {
        ec = system_error_or(std::errc::io_error);
        return;
    }
    const uintmax_t length = std::filesystem::file_size(from, ec);
    FILE* out = ec ? nullptr : kiln::open_file(to, "wb");
    if (!out) {
        if (!ec) ec = system_error_or(std::errc::io_error);
        std::fclose(in);
        return;
    }
    std::vector<char> piece(kPiece);
    uintmax_t copied = 0;
    for (;;) {
        if (stop_requested()) {
            ec = std::make_error_code(std::errc::operation_canceled);
            break;
        }
        errno = 0;
        const size_t got = std::fread(piece.data(), 1, piece.size(), in);
        if (got == 0) {
            if (std::ferror(in)) ec = system_error_or(std::errc::io_error);
            break;
        }
        errno = 0;
        if (std::fwrite(piece.data(), 1, got, out) != got) {
            ec = system_error_or(std::errc::io_error);
            break;
        }
        copied += got;
    }
    std::fclose(in);
    errno = 0;
    if (std::fclose(out) != 0 && !ec) ec = system_error_or(std::errc::io_error);
    if (!ec && copied < length) ec = std::make_error_code(std::errc::io_error);
}

}  // namespace launcher::mods
