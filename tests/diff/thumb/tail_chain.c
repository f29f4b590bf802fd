/* A million guest tail calls in a row: two functions that end by jumping to each other. The
   recompiled chain is a million nested native calls at the host compilers' -O1. */
#include "diff.h"

__attribute__((noinline)) u32 pong(u32 n, u32 acc);
__attribute__((noinline)) u32 ping(u32 n, u32 acc) {
    if (n == 0) return acc;
    return pong(n - 1, acc * 3 + 1);
}
__attribute__((noinline)) u32 pong(u32 n, u32 acc) {
    if (n == 0) return acc;
    return ping(n - 1, acc ^ (acc >> 3));
}

int main(void) {
    u32 v = ping(opaque(1000000), 1);
    line("chain", 1, &v);
    return (int)(v & 0x7F);
}
