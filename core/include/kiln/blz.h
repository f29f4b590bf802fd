#pragma once
// The DS's backward LZ compression of code overlays.
#include <cstdint>
#include <vector>

namespace kiln {

// Decompresses a BLZ image in place (the vector grows by the footer's growth field).
// False on malformed data; the vector's contents are then unusable.
bool blz_decompress(std::vector<uint8_t>& data);

}  // namespace kiln
