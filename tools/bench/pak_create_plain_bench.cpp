// pak_create as on a processor without SHA instructions: these stand in for kiln's own, so
// SHA-1 runs on the portable rounds.
#include <cstdint>

#include "pak_create_run.h"

namespace kiln::sha_accel {
bool available() { return false; }
void sha1_blocks(uint32_t*, const uint8_t*, uint64_t) {}
void sha256_blocks(uint32_t*, const uint8_t*, uint64_t, const uint32_t*) {}
}  // namespace kiln::sha_accel

int main(int argc, char** argv) { return pak_create_run(argc, argv); }
