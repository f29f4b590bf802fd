#pragma once
// The cartridge as tkvp.pak holds it, written out whole for the extraction tool, which takes a
// dump: the player's file may have been replaced since its digest was accepted.
#include <string>

namespace launcher {

// Writes the package's cartridge image to `to` (bytes the package does not store as 0xFF);
// false when the package cannot be read or the copy cannot be written whole.
bool write_cartridge_copy(const std::string& pak, const std::string& to);

}  // namespace launcher
