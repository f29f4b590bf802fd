/* Two functions that tail-call each other by name DEPTH times (default 10,000,000). At -O2 gcc
 * makes each call a plain "b other" (ARM), which uses no stack on the CPU: the callee takes the
 * caller's frame over, and with a host compiler that guarantees tail calls the recompiled chain
 * runs in constant native stack too. tail_cases.cmake runs it on an 8 MiB guest thread stack,
 * where a native call per step would need 160-480 MB (the translation before, a native call per
 * step, died of SIGSEGV from about 5,000,000 steps on the 256 MiB stack). Elsewhere it may still
 * run out of native stack, and then stops saying so. qemu-arm: "value 600fab01", exit 1 at
 * 6,000,000 steps. */
#include "diff.h"
#ifndef DEPTH
#define DEPTH 10000000
#endif
u32 ping(u32 n, u32 acc);
__attribute__((noinline)) u32 pong(u32 n, u32 acc) {
    if (n == 0) return acc ^ 0x55;
    return ping(n - 1, acc + 7);
}
__attribute__((noinline)) u32 ping(u32 n, u32 acc) {
    if (n == 0) return acc;
    return pong(n - 1, acc * 3 + 1);
}
int main(void) {
    u32 v = ping(opaque(DEPTH), 1);
    line("value", 1, &v);
    return (int)(v & 0x7f);
}
