#pragma once
// Raw DEFLATE decoding (RFC 1951), without a zlib or gzip wrapper.
#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

// Decodes one raw DEFLATE stream and appends the bytes to out. True once the final block is
// decoded (input after it is ignored). False on malformed input, or when the stream would append
// more than `limit` bytes; out then holds what was appended before the failure.
bool inflate(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out, uint64_t limit = UINT64_MAX);
// The same into a text.
bool inflate(const uint8_t* data, uint64_t size, std::string& out, uint64_t limit = UINT64_MAX);

}  // namespace kiln
