#include "file_copy.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kiln/files.h"

namespace launcher {
namespace {

std::error_code system_error_or(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

uint64_t write_in_pieces(const std::filesystem::path& to, const PieceSource& source, const std::function<bool()>& stop,
                         const std::function<void(uint64_t)>& progress, std::error_code& ec) {
    ec.clear();
    errno = 0;
    FILE* out = kiln::open_file(to, "wb");
    if (!out) {
        ec = system_error_or(std::errc::io_error);
        return 0;
    }
    std::vector<char> piece(size_t(1) << 20);
    uint64_t copied = 0;
    for (;;) {
        if (stop && stop()) {
            ec = std::make_error_code(std::errc::operation_canceled);
            break;
        }
        const size_t got = source(piece.data(), piece.size(), ec);
        if (got == 0 || ec) break;
        errno = 0;
        if (std::fwrite(piece.data(), 1, got, out) != got) {
            ec = system_error_or(std::errc::io_error);
            break;
        }
        copied += got;
        if (progress) progress(copied);
    }
    errno = 0;
    if (std::fclose(out) != 0 && !ec) ec = system_error_or(std::errc::io_error);
    return copied;
}

uint64_t copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::function<bool()>& stop, const std::function<void(uint64_t)>& progress,
                        std::error_code& ec) {
    ec.clear();
    errno = 0;
    FILE* in = kiln::open_file(from, "rb");
    if (!in) {
        ec = system_error_or(std::errc::io_error);
        return 0;
    }
    const PieceSource read = [in](char* piece, size_t size, std::error_code& read_ec) {
        errno = 0;
        const size_t got = std::fread(piece, 1, size, in);
        if (got == 0 && std::ferror(in)) read_ec = system_error_or(std::errc::io_error);
        return got;
    };
    const uint64_t copied = write_in_pieces(to, read, stop, progress, ec);
    std::fclose(in);
    return copied;
}

}  // namespace launcher
