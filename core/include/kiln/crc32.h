#pragma once
// CRC-32 as used by .zip files and BPS patches (reflected polynomial 0xEDB88320).
#include <cstdint>

namespace kiln {

// CRC-32 of a whole buffer; 0 for no bytes.
uint32_t crc32(const uint8_t* data, uint64_t size);

}  // namespace kiln
