#pragma once
// Copying a mod's file a piece at a time: a stop request ends even a copy of gigabytes at once,
// not once it is done.
#include <filesystem>
#include <system_error>

namespace launcher::mods {

// Copies the file from to a new file to. ec is std::errc::operation_canceled once the verb was
// told to stop (g_worker.stop), std::errc::io_error when the file ended before its length said
// (it shrank while it was read); the partial file stays for the caller to remove.
void copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Whether the verb was told to stop: the install and the mod maker look at it between their
// files and inside every copy.
bool stop_requested();

}  // namespace launcher::mods
