/* A routine that keeps its return address in r12, points LR at a continuation routine and
 * tail-calls a leaf ("mov r12, lr; ldr lr, =cont; b leaf"). The leaf returns into cont, and cont
 * jumps back to the routine's caller ("bx r12"), the address the routine was entered to return
 * to: pick() goes on at the word after its call and gives 42. */
#include "diff.h"
__asm__(".text\n.syntax unified\n.arm\n.align 2\n"
        ".global pick\n.type pick, %function\n"
        "pick: push {r4, lr}\n mov r0, #1\n bl f\n mov r0, #2\n add r0, r0, #40\n pop {r4, pc}\n"
        ".type f, %function\n"
        "f: mov r12, lr\n ldr lr, =cont\n b leaf\n.ltorg\n"
        ".global leaf\n.type leaf, %function\n"
        "leaf: mov r1, #5\n bx lr\n"
        ".global cont\n.type cont, %function\n"
        "cont: bx r12\n");
u32 pick(void);
int main(void) {
    u32 v = pick();
    line("value", 1, &v);
    return (int)v;
}
