#pragma once
// Copying a file a piece at a time, so that a stop request ends even a copy of gigabytes at
// once and progress can be shown while it runs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace launcher {

// Copies the file from to a new file to, 1 MiB at a time, asking stop (when given) before each
// piece and telling progress (when given) the bytes copied so far. Returns the bytes copied;
// ec is std::errc::operation_canceled once stop said so, else the system's error. A partial
// file stays for the caller to remove.
uint64_t copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::function<bool()>& stop, const std::function<void(uint64_t)>& progress,
                        std::error_code& ec);

// The same from an open stream, which stays open, reading no more than limit + 1 bytes: a
// source with more than limit bytes ends the copy with std::errc::file_too_large. Whatever
// stood at to is replaced, never written through.
uint64_t copy_stream(FILE* in, const std::filesystem::path& to, uint64_t limit, const std::function<bool()>& stop,
                     const std::function<void(uint64_t)>& progress, std::error_code& ec);

}  // namespace launcher
