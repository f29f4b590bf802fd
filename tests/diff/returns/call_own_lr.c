/* A routine that calls its own return address ("blx lr"). On the CPU the code after the
 * caller's call runs twice and gives 20; that code starts no function, so the run stops naming
 * it, and never drops the call and goes on after the BLX (109). */
#include "diff.h"
__asm__(".text\n.syntax unified\n.arm\n.align 2\n"
        ".global pick\n.type pick, %function\n"
        "pick: push {r4, lr}\n mov r0, #0\n bl f\n add r0, r0, #10\n pop {r4, pc}\n"
        ".type f, %function\n"
        "f: push {r4, lr}\n blx lr\n mov r0, #99\n pop {r4, pc}\n");
u32 pick(void);
int main(void) {
    u32 v = pick();
    line("value", 1, &v);
    return (int)v;
}
