/* Thumb data processing, shifts, multiplies, conditions, every load/store width, block copies,
   recursion and libgcc helpers; one checksum line per group. */
#include "diff.h"

/* Volatile, so the compiler cannot fold the arithmetic at compile time; the low byte of 31, 32 and
   0xFF…FF also gives shift counts on both sides of 32. */
static volatile u32 seeds[8] = {0x12345678u, 0x80000001u, 0xFFFFFFFFu, 0u, 7u, 31u, 32u, 0x7FFFFFFFu};

/* The added h >> 7 makes the result depend on the order of the values as well as on the values
   themselves. */
static u32 mix(u32 h, u32 v) { return (h ^ v) * 0x01000193u + (h >> 7); }

__attribute__((noinline)) static u32 alu(void) {
    u32 h = 0x811C9DC5u;
    for (int i = 0; i < 8; ++i) {
        /* b and s come from offsets 3 and 5 in the same 8-entry ring, so each a meets a different
           partner; s is at most 255. */
        u32 a = seeds[i], b = seeds[(i + 3) & 7], s = seeds[(i + 5) & 7] & 0xFF;
        h = mix(h, a + b);
        h = mix(h, a - b);
        h = mix(h, a & b);
        h = mix(h, a | b);
        h = mix(h, a ^ b);
        h = mix(h, a & ~b);
        h = mix(h, ~a);
        h = mix(h, -a);
        h = mix(h, a * b);
        h = mix(h, a << 5);
        h = mix(h, a >> 9);
        h = mix(h, (u32)((s32)a >> 13));
        /* C leaves shifts by 32 or more undefined, so these are guarded; s = 32 (from the seed 32)
           takes the 0 branch. */
        h = mix(h, s < 32 ? a << s : 0);
        h = mix(h, s < 32 ? a >> s : 0);
        h = mix(h, (u32)((s32)a >> (s & 31)));
        /* Rotate right by s & 31; for s = 0 or 32 both shift counts are 0 and the value is a. */
        h = mix(h, (a >> (s & 31)) | (a << ((32 - s) & 31)));
        h = mix(h, (u32)(a < b) + 2 * (u32)((s32)a < (s32)b) + 4 * (u32)(a == b));
        unsigned long long w = (unsigned long long)a + b;
        h = mix(h, (u32)(w >> 32));
        long long m = (long long)(s32)a * (s32)b;
        h = mix(h, (u32)m ^ (u32)(m >> 32));
        h = mix(h, b ? a / b : 0);
        h = mix(h, b ? a % b : 0);
        /* The | 1 keeps the signed divisor nonzero. */
        h = mix(h, (s32)b ? (u32)((s32)a / ((s32)b | 1)) : 0);
    }
    return h;
}

/* Words, an unsigned and a signed halfword, an unsigned and a signed byte, so each load/store
   width and sign extension is used. */
struct rec { u32 a, b, c, d; u16 e; s16 f; u8 g; s8 k; };
static struct rec recs[16];

__attribute__((noinline)) static u32 memory(void) {
    for (int i = 0; i < 16; ++i) {
        u32 v = seeds[i & 7] * (u32)(i + 1);
        recs[i].a = v;
        recs[i].b = v >> 3;
        recs[i].c = ~v;
        recs[i].d = v ^ 0x5A5A5A5Au;
        recs[i].e = (u16)v;
        recs[i].f = (s16)(v >> 8);
        recs[i].g = (u8)v;
        recs[i].k = (s8)(v >> 4);
    }
    /* Whole-struct assignments go through the compiler's block copy. */
    struct rec tmp = recs[3];
    recs[3] = recs[12];
    recs[12] = tmp;
    u32 h = 1;
    for (int i = 0; i < 16; ++i) {
        const struct rec* r = &recs[i];
        h = mix(h, r->a + r->b + r->c + r->d);
        h = mix(h, r->e + (u32)(s32)r->f);
        h = mix(h, r->g + (u32)(s32)r->k);
        const u8* bytes = (const u8*)r;
        h = mix(h, bytes[i & 15] + ((const u16*)r)[i & 7]);
        const s8* sb = (const s8*)r;
        const s16* sh = (const s16*)r;
        /* seeds[4] is 7, so j runs 7..10: sb reads bytes 7..10 and sh reads halfwords up to offset
           20, all within the record. */
        int j = (int)(seeds[4] & 7) + (i & 3);
        h = mix(h, (u32)(sb[j] + sh[j]));
    }
    return h;
}

/* seeds[4] + 13 = 20, so this computes fib(20) = 6765 through deep recursion. */
__attribute__((noinline)) static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static int cmp_count;
/* The count joins the hash, so the number of comparisons matters as well as the sorted order. */
__attribute__((noinline)) static int less(s32 a, s32 b) { ++cmp_count; return a < b; }

__attribute__((noinline)) static u32 sort(void) {
    s32 v[32];
    u32 x = seeds[0];
    /* A linear congruential sequence; the arithmetic >> 3 gives both signs. */
    for (int i = 0; i < 32; ++i) { x = x * 1103515245u + 12345u; v[i] = (s32)x >> 3; }
    for (int i = 1; i < 32; ++i) {
        s32 k = v[i];
        int j = i - 1;
        /* Insertion sort through the out-of-line comparison. */
        while (j >= 0 && less(k, v[j])) { v[j + 1] = v[j]; --j; }
        v[j + 1] = k;
    }
    u32 h = (u32)cmp_count;
    for (int i = 0; i < 32; ++i) h = mix(h, (u32)v[i]);
    return h;
}

/* Bits 1/2, 4/8, 16/32, 64/128, 256/512 and 1024/2048 are complementary pairs, so for any a and b
   exactly one bit of each pair is set. */
__attribute__((noinline)) static u32 cond_chain(u32 a, u32 b) {
    u32 r = 0;
    if (a == b) r |= 1;
    if (a != b) r |= 2;
    if (a >= b) r |= 4;
    if (a < b) r |= 8;
    if ((s32)a < 0) r |= 16;
    if ((s32)a >= 0) r |= 32;
    if (a > b) r |= 64;
    if (a <= b) r |= 128;
    if ((s32)a >= (s32)b) r |= 256;
    if ((s32)a < (s32)b) r |= 512;
    if ((s32)a > (s32)b) r |= 1024;
    if ((s32)a <= (s32)b) r |= 2048;
    if ((s32)(a + b) < (s32)a) r |= 4096;   /* overflow-dependent */
    return r;
}

int main(void) {
    u32 v[5] = {alu(), memory(), fib(seeds[4] + 13), sort(), 0};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) v[4] = mix(v[4], cond_chain(seeds[i], seeds[j]));
    line("alu mem fib sort cond", 5, v);
    return (int)(v[4] & 0x7F);
}
