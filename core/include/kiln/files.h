#pragma once
// The file-system boundary: paths are UTF-8 strings until a file is touched.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace kiln {

// Neither throws: bytes that are not UTF-8 become U+FFFD (a file of that name is then simply
// not found), and so does a name the file system holds that UTF-8 cannot express.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_string(const std::filesystem::path& path);

// A UTF-8 path as a message shows it: paths are composed from parts with '/', which Windows
// takes but a player there reads with backslashes, so every separator is the platform's own.
std::string shown_path(const std::string& utf8);

// Opens a C stream; mode is an ASCII C mode string ("rb", "wb", "w"). Null on failure.
FILE* open_file(const std::filesystem::path& path, const char* mode);

// Creates a working file for writing ("wb"): whatever stands at the name (a file, a link, whose
// target is left alone, a pipe, an empty folder) is removed first and the new file made
// exclusively, so nothing placed there is written through or blocks. Null with ec set.
FILE* create_new_file(const std::filesystem::path& path, std::error_code& ec);
FILE* create_new_file(const std::filesystem::path& path);

enum class ReadOpen { file, missing, not_a_file, failed };
// Opens an existing file for reading ("rb") without waiting on a pipe or a device, and keeps it
// only when it is a regular file (after links); size is then its length.
ReadOpen open_regular_file(const std::filesystem::path& path, FILE*& file, uint64_t& size);

// When the file was last written, as finely as the file system keeps it (mingw's
// std::filesystem::last_write_time gives whole seconds on Windows, so a file rewritten within
// the same second would look unchanged). ec is set when it cannot be read.
std::filesystem::file_time_type write_time(const std::filesystem::path& path, std::error_code& ec);

// Maps a whole file read-only. Null for a missing, unreadable or empty file.
const uint8_t* map_file(const std::string& path, uint64_t& size);
// False once the file shrank under the view: what it lost read as zeros instead of ending the
// process, so whatever was made from the view is to be thrown away ("changed while it was read").
bool map_intact(const uint8_t* data);
void unmap_file(const uint8_t* data, uint64_t size);
// Whether the file at a UTF-8 path is no longer a regular file of `size` bytes. A copy from it
// that failed or came out short then failed because the file changed under it, which the system
// does not always say (a cut file read by the kernel gives EIO or EFAULT, no fault in a view).
bool size_changed(const std::string& path, uint64_t size);

// Renames, replacing a file at `to`, as std::filesystem::rename does; on failure ec holds the
// system's own error (on Windows std::filesystem reduces every one to EIO or EACCES).
void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

}  // namespace kiln
