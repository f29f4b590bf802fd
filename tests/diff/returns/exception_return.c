/* A routine moves LR on by 4 and leaves with an exception-return form: FORM 1 "movs pc, lr",
 * 2 "subs pc, lr, #0", 3 "ldmfd sp!, {r4, pc}^". User mode has no SPSR, so the CPU gives the
 * word no defined result (an emulator raises SIGILL): the run stops naming the target, and never
 * goes on at the word after the call as a native return would. */
#include "diff.h"
#ifndef FORM
#define FORM 1
#endif
#if FORM == 1
#define LEAVE " add lr, lr, #4\n mov r0, #1\n movs pc, lr\n"
#elif FORM == 2
#define LEAVE " add lr, lr, #4\n mov r0, #1\n subs pc, lr, #0\n"
#else
#define LEAVE " add lr, lr, #4\n push {r4, lr}\n mov r0, #1\n ldmfd sp!, {r4, pc}^\n"
#endif
__asm__(".text\n.syntax unified\n.arm\n.align 2\n"
        ".global pick\n.type pick, %function\n"
        "pick: push {r4, lr}\n mov r0, #1\n bl f\n mov r0, #2\n add r0, r0, #40\n pop {r4, pc}\n"
        ".type f, %function\nf:" LEAVE);
u32 pick(void);
int main(void) {
    u32 v = pick();
    line("value", 1, &v);
    return (int)v;
}
