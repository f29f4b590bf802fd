/* 20 M direct tail calls in chains of 8: gcc -O2 turns each "return dN(...)" into "b dN", which
 * the recompiled code runs in its caller's frame (tools/bench/tail_calls.py times it alone). */
#include "bench.h"
#ifdef __clang__
#define NI __attribute__((noinline))
#else
#define NI __attribute__((noinline, noipa))
#endif
NI u32 d0(u32 x, u32 n);
NI u32 d3(u32 x, u32 n) { if (!n) return x; return d0(x + 7, n - 1); }
NI u32 d2(u32 x, u32 n) { if (!n) return x; return d3(x * 3, n - 1); }
NI u32 d1(u32 x, u32 n) { if (!n) return x; return d2(x + 1, n - 1); }
NI u32 d0(u32 x, u32 n) { if (!n) return x; return d1(x - 1, n - 1); }
volatile u32 SEED = 11;
int main(void) {
    u32 s = 0;
    for (u32 i = 0; i < 2500000; i++) s += d0(SEED + i, 8);
    put_str("tailchain "); put_hex(s); put_char('\n');
    return 0;
}
