#pragma once
// BPS patches: checked against the CRC-32 values they carry, then applied in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

// Reads the patch header; true when it is valid, with the sizes it declares.
bool bps_sizes(const std::vector<uint8_t>& patch, uint64_t& source_size, uint64_t& target_size);

// Applies the patch to the source bytes. False with a message for the player in `error`;
// `target` must not be used then.
bool bps_apply(const std::vector<uint8_t>& patch, const uint8_t* source, uint64_t source_size,
               std::vector<uint8_t>& target, std::string& error);

}  // namespace kiln
