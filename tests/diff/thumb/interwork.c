/* ARM and Thumb functions calling each other directly, through function pointers and through
   callbacks, recursing across the two states, with 64-bit values and division in between. */
#include "diff.h"

#define ARM __attribute__((target("arm"), noinline))
#define THUMB __attribute__((target("thumb"), noinline))

THUMB u32 t_leaf(u32 x) { return x * 5 + 3; }
ARM u32 a_leaf(u32 x) { return (x ^ 0x55u) + (x >> 3); }
THUMB u32 t_calls_arm(u32 x) { return a_leaf(x) + t_leaf(x + 1); }
ARM u32 a_calls_thumb(u32 x) { return t_leaf(x) - a_leaf(x); }

/* Mutual recursion that changes state on every call. */
ARM u32 a_even(u32 n);
THUMB u32 t_odd(u32 n) { return n == 0 ? 7 : a_even(n - 1) * 3 + 1; }
ARM u32 a_even(u32 n) { return n == 0 ? 1 : t_odd(n - 1) ^ (n << 4); }

typedef u32 (*fn1)(u32);
static fn1 const kTable[] = {t_leaf, a_leaf, t_calls_arm, a_calls_thumb, t_odd, a_even};

THUMB u32 t_dispatch(u32 i, u32 x) { return kTable[i % 6](x & 63); }
ARM u32 a_dispatch(u32 i, u32 x) { return kTable[(i + 3) % 6](x & 15); }

/* A callback of either state, called from either state. */
typedef u32 (*fn2)(u32, u32);
THUMB u32 t_max(u32 a, u32 b) { return a > b ? a : b; }
ARM u32 a_mix(u32 a, u32 b) { return a * 31 + b; }
THUMB u32 t_fold(const u32* v, int n, fn2 f) {
    u32 acc = v[0];
    for (int i = 1; i < n; ++i) acc = f(acc, v[i]);
    return acc;
}
ARM u32 a_fold(const u32* v, int n, fn2 f) {
    u32 acc = 0;
    for (int i = n - 1; i >= 0; --i) acc = f(v[i], acc);
    return acc;
}

/* 64-bit results and libgcc helpers across the boundary. */
THUMB u64 t_mul64(u32 a, u32 b) { return (u64)a * b + 0x100000001ull; }
ARM u64 a_sum64(u32 a, u32 b) { return t_mul64(a, b) + t_mul64(b, a + 1); }
THUMB u32 t_div(u32 a, u32 b) { return a / (b | 1) + a % 97; }
ARM s32 a_sdiv(s32 a, s32 b) { return a / (b | 1) - a % 13; }

/* A tail call into the other state (the compiler cannot make it a plain branch). */
THUMB u32 t_tail(u32 x) { return a_leaf(x + 9); }
ARM u32 a_tail(u32 x) { return t_leaf(x ^ 3); }

int main(void) {
    u32 v[8] = {0x1234u, 0xFFFFFFF0u, 7u, 0x80000000u, 3u, 0x55AA55AAu, 100u, 0u};
    u32 r[8];
    r[0] = t_calls_arm(opaque(41)) ^ a_calls_thumb(opaque(17));
    r[1] = t_odd(opaque(25)) + a_even(opaque(30));
    r[2] = 0;
    for (u32 i = 0; i < 24; ++i) r[2] = r[2] * 3 + t_dispatch(i, v[i & 7]) + a_dispatch(i, i * 77);
    r[3] = t_fold(v, 8, t_max) ^ t_fold(v, 8, a_mix);
    r[4] = a_fold(v, 8, t_max) + a_fold(v, 8, a_mix);
    u64 w = a_sum64(opaque(0xDEADBEEFu), opaque(0x12345u));
    r[5] = (u32)(w >> 32) ^ (u32)w;
    r[6] = t_div(opaque(1000003u), opaque(12u)) + (u32)a_sdiv((s32)opaque(0xFFFF0000u), 33);
    r[7] = t_tail(opaque(5)) * 1000 + a_tail(opaque(6));
    line("interwork", 8, r);
    return (int)(r[2] & 0x7F);
}
