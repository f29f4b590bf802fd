/* The test game's ARM9 main program: sums primes, hands a table to overlay 0 (loaded from the
   cartridge by the game, copied from main's own reserved image under qemu-arm), prints what
   both computed and exits with a code of its own. */
#include "diff.h"
#define OV_MAX 0x1000
__attribute__((section(".ov0"), aligned(4), used)) const u8 ov0_image[OV_MAX] = {0};
__asm__(".section .ovarea,\"awx\",%nobits\n.balign 32\n.global ov_area\nov_area: .space 0x1000\n.previous\n");
extern u8 ov_area[OV_MAX];

struct ov_header { u32 magic; u32 (*mix)(const u32*, int); };

u32 g_table[32];

__attribute__((noinline)) u32 scale(u32 v) { return v * 3u + 1u; }

__attribute__((noinline)) static int is_prime(u32 n) {
    if (n < 2) return 0;
    for (u32 d = 2; d * d <= n; ++d)
        if (n % d == 0) return 0;
    return 1;
}

int main(void) {
    memcpy(ov_area, ov0_image, OV_MAX);
    u32 count = 0, sum = 0;
    for (u32 n = 0; n < opaque(2000); ++n)
        if (is_prime(n)) { ++count; sum += n; }
    for (int i = 0; i < 32; ++i) g_table[i] = sum ^ ((u32)i * 0x9E3779B9u);
    const struct ov_header* h = (const struct ov_header*)ov_area;
    u32 mixed = h->mix(g_table, 32);
    put_str("primes ");
    put_dec((s32)count);
    put_str(" sum ");
    put_dec((s32)sum);
    put_str("\noverlay ");
    put_hex(h->magic);
    put_str(" mix ");
    put_hex(mixed);
    put_char('\n');
    return (int)(mixed & 0x3F) + 3;
}
