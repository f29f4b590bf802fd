/* Two routines that tail-jump to each other DEPTH times (default 10,000,000), each form of the
 * jump chosen by FORM: 1 "b other", 2 "ldr r2, =other; bx r2", 3 "... mov pc, r2",
 * 4 ARM "ldr pc, [r2, #4]" from a table (Thumb: as 2), 5 "push {r2}; pop {pc}".
 * On the CPU the chain uses no stack, and LR stays the entry LR: each jump to the other
 * routine's start hands the frame over, and the recompiled chain runs in constant native stack
 * where the host compiler guarantees tail calls (see tail_call_chain_depth.c). */
#include "diff.h"
#ifndef DEPTH
#define DEPTH 10000000
#endif
#ifndef FORM
#define FORM 1
#endif
#define S_(x) #x
#define S(x) S_(x)
#ifdef __thumb__
#if FORM == 1
#define JUMP(to) " b " #to "\n"
#elif FORM == 2 || FORM == 4
#define JUMP(to) " ldr r2, =" #to "\n bx r2\n"
#elif FORM == 3
#define JUMP(to) " ldr r2, =" #to "\n mov pc, r2\n"
#else
#define JUMP(to) " ldr r2, =" #to "\n push {r2}\n pop {pc}\n"
#endif
__asm__(".text\n.syntax unified\n.thumb\n.align 2\n"
        ".global ping\n.type ping, %function\n.thumb_func\n"
        "ping: subs r0, #1\n bmi 1f\n lsls r2, r1, #1\n adds r1, r1, r2\n adds r1, #1\n" JUMP(pong)
        "1: movs r0, r1\n bx lr\n.ltorg\n"
        ".type pong, %function\n.thumb_func\n"
        "pong: subs r0, #1\n bmi 1f\n adds r1, #7\n" JUMP(ping)
        "1: movs r0, #0x55\n eors r0, r1\n bx lr\n.ltorg\n");
#else
#if FORM == 1
#define JUMP(to, i) " b " #to "\n"
#elif FORM == 2
#define JUMP(to, i) " ldr r2, =" #to "\n bx r2\n"
#elif FORM == 3
#define JUMP(to, i) " ldr r2, =" #to "\n mov pc, r2\n"
#elif FORM == 4
#define JUMP(to, i) " ldr r2, =table\n ldr pc, [r2, #" #i "]\n"
#else
#define JUMP(to, i) " ldr r2, =" #to "\n push {r2}\n pop {pc}\n"
#endif
__asm__(".text\n.syntax unified\n.arm\n.align 2\n"
        ".global ping\n.type ping, %function\n"
        "ping: subs r0, r0, #1\n movmi r0, r1\n bxmi lr\n add r1, r1, r1, lsl #1\n add r1, r1, #1\n" JUMP(pong, 4)
        ".ltorg\n"
        ".type pong, %function\n"
        "pong: subs r0, r0, #1\n eormi r0, r1, #0x55\n bxmi lr\n add r1, r1, #7\n" JUMP(ping, 0)
        ".ltorg\n"
        ".data\n.align 2\ntable: .word ping, pong\n.text\n");
#endif
u32 ping(u32 n, u32 acc);
int main(void) {
    u32 v = ping(opaque(DEPTH), 1);
    line("value", 1, &v);
    return (int)(v & 0x7f);
}
