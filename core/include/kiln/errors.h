#pragma once
// The system's own words for a failure, for the messages a player reads.
#include <filesystem>
#include <string>
#include <system_error>

namespace kiln {

// The text of an error as UTF-8, without a final period or line break. On Windows a system
// error is read in the system's language as it stores it (UTF-16), not through the narrow code
// page.
std::string error_text(const std::error_code& ec);

// As error_text, with `subject` (UTF-8: the program or file the failure is about) where the
// system's text has a place for it (Windows' "%1"). Other such places are left out, never shown.
std::string error_text(const std::error_code& ec, const std::string& subject);

// Whether ec, from replacing or removing `file`, means that another program holds the file
// (on Windows a file that is open or mapped elsewhere cannot be replaced).
bool file_in_use(const std::filesystem::path& file, const std::error_code& ec);

}  // namespace kiln
