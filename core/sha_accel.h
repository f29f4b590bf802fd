#pragma once
// SHA-1 and SHA-256 compression with the CPU's SHA instructions, where there are any.
#include <cstdint>

namespace kiln::sha_accel {

bool available();
// Compress `blocks` whole 64-byte blocks into state; only call when available().
void sha1_blocks(uint32_t state[5], const uint8_t* data, uint64_t blocks);
void sha256_blocks(uint32_t state[8], const uint8_t* data, uint64_t blocks, const uint32_t k[64]);

}  // namespace kiln::sha_accel
