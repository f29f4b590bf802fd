/* A routine that returns past the word after its call: it adds 4 to LR before "bx lr" (as
 * libgcc's Thumb switch helpers add a table offset). The instruction right after the call is
 * skipped on the CPU; the recompiled program must never run it and go on with its value. */
#include "diff.h"

#ifdef __thumb__
__asm__(".text\n.thumb\n.align 2\n"
        ".type skip_next, %function\n.thumb_func\nskip_next: mov r3, lr\n add r3, #4\n mov lr, r3\n bx lr\n"
        ".global pick\n.type pick, %function\n.thumb_func\npick: push {r4, lr}\n mov r0, #1\n bl skip_next\n"
        " mov r0, #2\n nop\n add r0, #40\n pop {r4, pc}\n");
#else
__asm__(".text\n.arm\n.align 2\n"
        ".type skip_next, %function\nskip_next: add lr, lr, #4\n bx lr\n"
        ".global pick\n.type pick, %function\npick: push {r4, lr}\n mov r0, #1\n bl skip_next\n"
        " mov r0, #2\n add r0, r0, #40\n pop {r4, pc}\n");
#endif

u32 pick(void);

int main(void) {
    u32 v = pick();
    line("value", 1, &v);
    return (int)v;
}
