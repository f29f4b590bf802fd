#pragma once
// One reading of a whole open file from where it stands, in pieces that stay in the cache.
#include <cstdint>
#include <cstdio>
#include <functional>

namespace kiln {

enum class Pass { whole, changed, failed };

// Reads `size` bytes from the stream in pieces of at most 256 KiB that never cross an 8 MiB
// step; `piece(offset, bytes, count)` sees each, `step(done)` runs after every step (the last one
// shorter). changed: the file ended early (it shrank) or goes on past `size` (it grew); failed: a
// read failed. Defined in sha1_file.cpp.
Pass read_pass(FILE* file, uint64_t size, const std::function<void(uint64_t, const uint8_t*, size_t)>& piece,
               const std::function<void(uint64_t)>& step);

}  // namespace kiln
