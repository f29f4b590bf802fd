#pragma once
// The small text files of the build pipeline, read and written in binary mode.
#include <cstdint>
#include <string>

namespace launcher {

// Far above what any of them holds (toolchain.txt, version.txt, build.stamp, the manifest).
constexpr uint64_t kTextFileLimit = uint64_t(1) << 20;

// The whole file; "" when it is missing, cannot be read or is larger than kTextFileLimit.
std::string read_text(const std::string& path);
// Creates or truncates the file; true when the whole text was accepted.
bool write_text(const std::string& path, const std::string& text);
// The value of the first line "key=value" (exact key at the line's start), trailing spaces,
// carriage returns and line feeds removed; "" when no line matches.
std::string value_of(const std::string& text, const std::string& key);

}  // namespace launcher
