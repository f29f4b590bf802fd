/*
 * Wraps the shared piecewise copy with the worker's stop flag. A stop before starting becomes
 * operation_canceled, and a copy shorter than the source's size, as read before copying, becomes
 * io_error.
 */
#include "mod_copy.h"

#include "file_copy.h"
#include "mod_library.h"

namespace launcher::mods {

bool stop_requested() { return g_worker.stop.load(); }

void copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (stop_requested()) {
        ec = std::make_error_code(std::errc::operation_canceled);
        return;
    }
    const uintmax_t length = std::filesystem::file_size(from, ec);
    if (ec) return;
    const uint64_t copied = launcher::copy_in_pieces(from, to, stop_requested, {}, ec);
    if (!ec && copied < length) ec = std::make_error_code(std::errc::io_error);
}

}  // namespace launcher::mods
