#pragma once
// The one seam between the core library and the operating system's file services.
// platform_posix.cpp and platform_windows.cpp implement it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace kiln::platform {

// The native path a UTF-8 string names, and back; neither throws (see kiln/utf16.h).
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string utf8_from_path(const std::filesystem::path& path);

FILE* open_file(const std::filesystem::path& path, const char* mode);
// A new file for writing ("wb"), made after removing what stood at the name (a file, a link
// itself, a pipe, an empty folder): never written through. Null with ec set.
FILE* create_replacing(const std::filesystem::path& path, std::error_code& ec);
// A running process's log is held: until that process ends nobody moves it aside or removes it.
// claim_file keeps a file from being held by anyone else while it is moved: it returns a claim
// (kFree where the system needs none), or kNoFile when there is no such file, or kHeld when
// another process holds it, or kNotAFile. Never waits on a pipe or a device.
constexpr intptr_t kNoFile = -1;
constexpr intptr_t kHeld = -2;
constexpr intptr_t kFree = -3;
// Something other than a regular file has the name (a pipe, a device, a folder): never opened.
constexpr intptr_t kNotAFile = -4;
intptr_t claim_file(const std::filesystem::path& path);
void drop_claim(intptr_t claim);
// Creates a new file for writing text and holds it until this process ends. Null when the name
// exists already or the file cannot be made.
FILE* create_held_text(const std::filesystem::path& path);
// Writes UTF-8 text to a standard stream: a console shows the characters, a file or pipe gets
// the bytes.
void write_text(FILE* stream, const char* text, size_t size);
// Read-only mapping of a whole existing file; null when it cannot be opened, is empty, is not a
// regular file or fails to map. Never waits on a pipe or a device.
// A file that shrinks under the view does not end the process: the pages it lost read as zeros
// and mapping_intact tells the view apart from then on (mapping_posix.cpp, mapping_windows.cpp).
const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size);
bool mapping_intact(const uint8_t* data);
void unmap(const uint8_t* data, uint64_t size);
enum class Opened { file, missing, not_a_file, failed };
// Opens an existing file for reading ("rb") without waiting on a pipe or a device, and keeps it
// only when what was opened is a regular file; size is then its length.
Opened open_regular(const std::filesystem::path& path, FILE*& file, uint64_t& size);
// The same, and while the stream is open nobody else may write, replace or remove the file where
// the system can refuse it (Windows; a file open for writing elsewhere fails). POSIX cannot: the
// reader checks what it read.
Opened open_unshared(const std::filesystem::path& path, FILE*& file, uint64_t& size);
// Moves a stream to a byte offset from the start of its file, past 2 GiB too.
bool seek(FILE* file, uint64_t offset);
// Whether the path (links followed) is there but is neither a regular file nor a folder.
bool special_file(const std::filesystem::path& path);
void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

}  // namespace kiln::platform
