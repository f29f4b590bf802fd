/* A real recursion DEPTH deep (default 200,000): every level waits for the one below, so each
 * nests a native call. On a small native stack (tail_cases.cmake gives the guest thread 4 MiB)
 * the recompiled program runs out of it, and must stop saying so, with the guest fault's exit
 * code, never die of a fault without a word; qemu-arm, whose guest stack holds it, prints the
 * sum. */
#include "diff.h"
#ifndef DEPTH
#define DEPTH 200000
#endif
__attribute__((noinline)) u32 down(u32 n) {
    if (n == 0) return 1;
    u32 below = down(n - 1);
    return below * 3 + n;  /* after the call: no tail call */
}
int main(void) {
    u32 v = down(opaque(DEPTH));
    line("value", 1, &v);
    return (int)(v & 0x7f);
}
