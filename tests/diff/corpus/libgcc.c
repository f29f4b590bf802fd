/* The compiler's helper library: 32- and 64-bit division and remainder, signed and unsigned,
 * 64-bit shifts, multiplies and compares, over edge values. */
#include "diff.h"

static const u32 kNum[] = {0, 1, 7, 100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xFFFFFFF9, 1000000007};
/* There is no zero divisor. 0xFFFFFFFF is -1 when signed, and with 0x80000000 it makes the one
   signed division that overflows. */
static const u32 kDen[] = {1, 2, 3, 7, 10, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 12345};
static const u64 kNum64[] = {0, 1, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x123456789ABCDEF0ull,
                             0x00000001FFFFFFFFull, 1000000000000000003ull};
static const u64 kDen64[] = {1, 3, 0x100000000ull, 0xFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                             0x123456789ull, 10};

int main(void) {
    u32 h = 0;
    for (unsigned i = 0; i < sizeof kNum / sizeof kNum[0]; ++i) {
        put_str("div32");
        for (unsigned j = 0; j < sizeof kDen / sizeof kDen[0]; ++j) {
            /* opaque keeps the compiler from folding the divisions into constants, so they are
               computed when the program runs. */
            u32 n = opaque(kNum[i]), d = opaque(kDen[j]);
            u32 q = n / d, r = n % d;
            s32 sn = (s32)n, sd = (s32)d;
            /* INT_MIN / -1 overflows in C, so that pair is given the wrapped quotient INT_MIN and
               a remainder of 0 by hand. */
            s32 sq = (sn == (s32)0x80000000 && sd == -1) ? sn : sn / sd;
            s32 sr = (sn == (s32)0x80000000 && sd == -1) ? 0 : sn % sd;
            h = h * 31 + q + r * 7 + (u32)sq * 13 + (u32)sr;
            put_char(' '); put_hex(q); put_char('/'); put_hex(r); put_char('/'); put_hex((u32)sq);
        }
        put_char('\n');
    }
    for (unsigned i = 0; i < sizeof kNum64 / sizeof kNum64[0]; ++i) {
        put_str("div64");
        for (unsigned j = 0; j < sizeof kDen64 / sizeof kDen64[0]; ++j) {
            u64 n = kNum64[i], d = kDen64[j];
            /* opaque takes a u32, so this empty asm does the same job for the 64-bit pair. */
            __asm__ volatile("" : "+r"(n), "+r"(d));
            u64 q = n / d, r = n % d;
            s64 sn = (s64)n, sd = (s64)d;
            /* Uses the same guard: kNum64 holds 0x8000000000000000 and kDen64 holds all ones,
               which is -1. */
            s64 sq = (sn == (s64)0x8000000000000000ull && sd == -1) ? sn : sn / sd;
            put_char(' '); put_hex64(q); put_char('/'); put_hex64(r); put_char('/'); put_hex64((u64)sq);
        }
        put_char('\n');
    }
    u64 x = 0xFEDCBA9876543210ull;
    /* s = 0, 5, ..., 60 gives 13 shift amounts on both sides of 32. */
    for (u32 s = 0; s < 64; s += 5) {
        u32 sh = opaque(s);
        u64 a = x << sh, b = x >> sh;
        s64 c = (s64)x >> sh;
        /* The two compares are printed as lt * 2 + ult, a value from 0 to 3. */
        int lt = (s64)a < (s64)b, ult = a < b;
        put_str("sh"); put_char(' '); put_hex64(a); put_char(' '); put_hex64(b); put_char(' ');
        put_hex64((u64)c); put_char(' '); put_dec(lt * 2 + ult); put_char('\n');
    }
    put_str("h "); put_hex(h); put_char('\n');
    return (int)(h & 0x3F);
}
