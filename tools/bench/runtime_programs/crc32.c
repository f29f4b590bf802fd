/* Table-driven CRC-32 over a 256 KiB buffer, 400 times. */
#include "bench.h"

/* table[i] is byte value i run through eight shift-and-conditional-XOR steps, so the main loop
   folds in a whole byte with one lookup instead of eight bit steps. */
static u32 table[256];
static u8 data[256 * 1024];

int main(void) {
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    u32 seed = 12345;
    /* A linear congruential step per byte, keeping bits 16..23 of the seed, so the data is the
       same on every run. */
    for (u32 i = 0; i < sizeof data; ++i) { seed = seed * 1103515245u + 12345u; data[i] = (u8)(seed >> 16); }
    u32 total = 0;
    for (int round = 0; round < 400; ++round) {
        /* Mixing the round number into the start value gives each of the 400 rounds its own
           starting state. */
        u32 crc = 0xFFFFFFFFu ^ (u32)round;
        for (u32 i = 0; i < sizeof data; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
        total += crc ^ 0xFFFFFFFFu;
    }
    put_str("crc32 "); put_hex(total); put_char('\n');
    return 0;
}
