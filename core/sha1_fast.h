#pragma once
// SHA-1 blocks on the processor's SHA instructions, where it has them.
#include <cstdint>

namespace kiln {

// Processes whole 64-byte blocks into state; false (and nothing done) without the instructions.
bool sha1_blocks_fast(uint32_t state[5], const uint8_t* data, uint64_t blocks);

}  // namespace kiln
