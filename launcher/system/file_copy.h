#pragma once
// Copying a file a piece at a time, so that a stop request ends even a copy of gigabytes at
// once and progress can be shown while it runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace launcher {

// Fills piece with at most size bytes of what is written and gives their count, 0 at the end;
// a failed read sets ec.
using PieceSource = std::function<size_t(char* piece, size_t size, std::error_code& ec)>;

// Writes what source gives to a new file to (whatever stood there is replaced, never written
// through), 1 MiB at a time, asking stop (when given) before
// each piece and telling progress (when given) the bytes written so far. Returns the bytes
// written; ec is std::errc::operation_canceled once stop said so, else the system's error. A
// partial file stays for the caller to remove.
uint64_t write_in_pieces(const std::filesystem::path& to, const PieceSource& source, const std::function<bool()>& stop,
                         const std::function<void(uint64_t)>& progress, std::error_code& ec);

// write_in_pieces with the file from as its source.
uint64_t copy_in_pieces(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::function<bool()>& stop, const std::function<void(uint64_t)>& progress,
                        std::error_code& ec);

// The same from an open stream, which stays open, reading no more than limit + 1 bytes: a
// source with more than limit bytes ends the copy with std::errc::file_too_large.
uint64_t copy_stream(FILE* in, const std::filesystem::path& to, uint64_t limit, const std::function<bool()>& stop,
                     const std::function<void(uint64_t)>& progress, std::error_code& ec);

}  // namespace launcher
