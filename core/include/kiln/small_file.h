#pragma once
// Small texts read whole from outside the program (settings, definitions, states, a mod's
// mod.ini): each kind has a limit far above any real file, so a huge, sparse or endless file
// costs no more memory than the limit and gets a message instead.
#include <cstdint>
#include <string>

namespace kiln {

enum class SmallRead { ok, missing, failed };

// The whole file at a UTF-8 path into text, when it is a regular file of at most limit bytes.
// missing: nothing of that name (text empty, error empty); failed: error names the file (not a
// file, larger than the limit, or unreadable), in the current language. Never waits on a pipe
// or a device.
SmallRead read_small_file(const std::string& path, uint64_t limit, std::string& text, std::string& error);

// "<name> is larger than <limit>" in the current language, the limit in KiB or MiB.
std::string too_large_error(const std::string& name, uint64_t limit);
// "<name> changed while it was read." in the current language.
std::string changed_error(const std::string& name);
// "<name> is not a file." in the current language.
std::string not_a_file_error(const std::string& name);

// Whether the path names something that is there but is neither a regular file nor a folder
// (after links): a pipe, a device or a socket, which may block or never end when read.
bool special_file(const std::string& path);

}  // namespace kiln
