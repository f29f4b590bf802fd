// Error texts on POSIX: strerror's, already UTF-8 in the locales a player runs.
#include <cerrno>

#include "kiln/errors.h"

namespace kiln {

std::string error_text(const std::error_code& ec) { return ec.message(); }

// strerror's texts have no place for a name
std::string error_text(const std::error_code& ec, const std::string&) { return ec.message(); }

// A file that is open elsewhere is replaced like any other; only a busy program file refuses.
bool file_in_use(const std::filesystem::path&, const std::error_code& ec) {
    return ec == std::errc::text_file_busy || ec == std::errc::device_or_resource_busy;
}

}  // namespace kiln
