/* Two functions that tail-call each other through a table of function pointers
 * ("return table[i](n - 1, ...)"): at -O2 gcc makes each call "ldr r3, [...]; bx r3" (ARM), a
 * computed jump with LR as the function was entered, which hands the frame over to the function
 * at the address (see tail_call_chain_depth.c). DEPTH steps (default 10,000,000). In Thumb gcc
 * makes real calls of these, and the guest's own stack ends under qemu too. */
#include "diff.h"
#ifndef DEPTH
#define DEPTH 10000000
#endif
typedef u32 (*step_fn)(u32 n, u32 acc);
u32 ping(u32 n, u32 acc);
u32 pong(u32 n, u32 acc);
step_fn volatile table[2] = {ping, pong};
__attribute__((noinline)) u32 ping(u32 n, u32 acc) {
    if (n == 0) return acc;
    return table[1](n - 1, acc * 3 + 1);
}
__attribute__((noinline)) u32 pong(u32 n, u32 acc) {
    if (n == 0) return acc ^ 0x55;
    return table[0](n - 1, acc + 7);
}
int main(void) {
    u32 v = ping(opaque(DEPTH), 1);
    line("value", 1, &v);
    return (int)(v & 0x7f);
}
