/*
 * Copies bytes into a new file one 1 MiB piece at a time, checking stop before each piece and
 * reporting progress after each. copy_in_pieces opens the source file and hands it to copy_stream.
 * copy_stream wraps the stream in a PieceSource that counts bytes and enforces the limit.
 * write_in_pieces drives the loop until the source ends, fails or stop is asked.
 */
#include "file_copy.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kiln/files.h"

namespace launcher {
namespace {

// When the failing call left errno at 0, the fallback is used, so the error code is never empty.
std::error_code system_error_or(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

uint64_t write_in_pieces(const std::filesystem::path& to, const PieceSource& source, const std::function<bool()>& stop,
                         const std::function<void(uint64_t)>& progress, std::error_code& ec) {
    ec.clear();
    FILE* out = kiln::create_new_file(to, ec);
    if (!out) return 0;
    std::vector<char> piece(size_t(1) << 20);
    uint64_t copied = 0;
    for (;;) {
        if (stop && stop()) {
            ec = std::make_error_code(std::errc::operation_canceled);
            break;
        }
        const size_t got = source(piece.data(), piece.size(), ec);
        if (got == 0 || ec) break;
        // Cleared so that an errno left by an earlier call is not reported as this write's error.
        errno = 0;
        if (std::fwrite(piece.data(), 1, got, out) != got) {
            ec = system_error_or(std::errc::io_error);
            break;
        }
        copied += got;
        if (progress) progress(copied);
    }
    errno = 0;
    // A failed close is reported only when nothing went wrong before, so a cancel or an earlier
    // error keeps its code.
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
    // UINT64_MAX makes allowed equal to the limit, so nothing is counted as too large.
    const uint64_t copied = copy_stream(in, to, UINT64_MAX, stop, progress, ec);
    std::fclose(in);
    return copied;
}

uint64_t copy_stream(FILE* in, const std::filesystem::path& to, uint64_t limit, const std::function<bool()>& stop,
                     const std::function<void(uint64_t)>& progress, std::error_code& ec) {
    // one byte past the limit tells a larger source apart from one of exactly the limit
    const uint64_t allowed = limit == UINT64_MAX ? limit : limit + 1;
    uint64_t read = 0;
    const PieceSource source = [&](char* piece, size_t size, std::error_code& read_ec) -> size_t {
        // With limit 10, up to 11 bytes are read; the next call sees 11 > 10 and reports
        // file_too_large. A source of exactly 10 bytes instead gets 0 from fread and ends cleanly.
        if (read > limit) {
            read_ec = std::make_error_code(std::errc::file_too_large);
            return 0;
        }
        errno = 0;
        const size_t got = std::fread(piece, 1, size_t(std::min<uint64_t>(size, allowed - read)), in);
        // A 0 without ferror is the end of the file and sets no error.
        if (got == 0 && std::ferror(in)) read_ec = system_error_or(std::errc::io_error);
        read += got;
        return got;
    };
    return write_in_pieces(to, source, stop, progress, ec);
}

}  // namespace launcher
