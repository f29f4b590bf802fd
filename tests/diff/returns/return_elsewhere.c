/* Routines that return 4 bytes past their call (skipping "r0 = 2"): the CPU gives 41. Each
 * SHAPE gets there another way; the recompiled program must never go on with 42 after the
 * word the CPU skipped, and stops naming where the routine returns and where it was entered
 * to return to.
 *   1 the saved LR rewritten through a copy of SP with a register offset (ARM and Thumb)
 *   2, 3, 4 the same through STRD, STRH with SP and a register offset, and SWP (ARM)
 *   5 through a copy of SP moved on by a register ADD (ARM) or ADDS (Thumb)
 *   6 through ORR of SP and an STMIA (ARM)
 *   7 a callee moves the caller's saved LR through the pointer it was given (ARM and Thumb)
 *   8 the slot's address handed in by the caller (ARM and Thumb)
 *   9 LR moved on, then a tail call to a leaf that returns through it (ARM and Thumb) */
#include "diff.h"

#define CALLER(callee) ".global pick\n.type pick, %function\n" PICK_HEAD callee "\n" PICK_TAIL
#ifdef __thumb__
#define HEAD ".text\n.syntax unified\n.thumb\n.align 2\n"
#define FN(name) ".type " name ", %function\n.thumb_func\n" name ": "
#define PICK_HEAD ".thumb_func\npick: push {r4, lr}\n movs r0, #1\n bl "
#define PICK_TAIL " movs r0, #2\n nop\n adds r0, #40\n pop {r4, pc}\n"
#else
#define HEAD ".text\n.syntax unified\n.arm\n.align 2\n"
#define FN(name) ".type " name ", %function\n" name ": "
#define PICK_HEAD "pick: push {r4, lr}\n mov r0, #1\n bl "
#define PICK_TAIL " mov r0, #2\n add r0, r0, #40\n pop {r4, pc}\n"
#endif

#if SHAPE == 1 && defined(__thumb__)
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r2, sp\n movs r1, #4\n ldr r3, [r2, r1]\n adds r3, #4\n"
        " str r3, [r2, r1]\n movs r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 1
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r2, sp\n mov r1, #4\n ldr r3, [r2, r1]\n add r3, r3, #4\n"
        " str r3, [r2, r1]\n mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 2
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r1, #0\n ldr r3, [sp, #4]\n add r3, r3, #4\n mov r2, r4\n"
        " strd r2, r3, [sp, r1]\n mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 3
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r1, #4\n ldrh r3, [sp, r1]\n add r3, r3, #4\n strh r3, [sp, r1]\n"
        " mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 4
__asm__(HEAD FN("bump") "push {r4, lr}\n add r2, sp, #4\n ldr r1, [r2]\n add r1, r1, #4\n swp r3, r1, [r2]\n"
        " mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 5 && defined(__thumb__)
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r2, sp\n adds r2, #4\n ldr r3, [r2]\n adds r3, #4\n str r3, [r2]\n"
        " movs r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 5
__asm__(HEAD FN("bump") "push {r4, lr}\n mov r1, #4\n add r2, sp, r1\n ldr r3, [r2]\n add r3, r3, #4\n str r3, [r2]\n"
        " mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 6
__asm__(HEAD FN("bump") "push {r4, lr}\n orr r2, sp, #0\n ldr r3, [r2, #4]\n add r3, r3, #4\n add r2, r2, #4\n"
        " stmia r2, {r3}\n mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 7 && defined(__thumb__)
__asm__(HEAD FN("move_on") "ldr r1, [r0]\n adds r1, #4\n str r1, [r0]\n bx lr\n"
        FN("bump") "push {r4, lr}\n add r0, sp, #4\n bl move_on\n movs r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 7
__asm__(HEAD FN("move_on") "ldr r1, [r0]\n add r1, r1, #4\n str r1, [r0]\n bx lr\n"
        FN("bump") "push {r4, lr}\n add r0, sp, #4\n bl move_on\n mov r0, #1\n pop {r4, pc}\n" CALLER("bump"));
#elif SHAPE == 8 && defined(__thumb__)
/* pick hands in sp - 4, where bump pushes LR */
__asm__(HEAD FN("bump") "push {lr}\n ldr r1, [r0]\n adds r1, #4\n str r1, [r0]\n movs r0, #1\n pop {pc}\n"
        ".global pick\n.type pick, %function\n.thumb_func\n"
        "pick: push {r4, lr}\n mov r0, sp\n subs r0, #4\n bl bump\n movs r0, #2\n nop\n adds r0, #40\n pop {r4, pc}\n");
#elif SHAPE == 8
__asm__(HEAD FN("bump") "push {lr}\n ldr r1, [r0]\n add r1, r1, #4\n str r1, [r0]\n mov r0, #1\n pop {pc}\n"
        ".global pick\n.type pick, %function\n"
        "pick: push {r4, lr}\n sub r0, sp, #4\n bl bump\n mov r0, #2\n add r0, r0, #40\n pop {r4, pc}\n");
#elif SHAPE == 9 && defined(__thumb__)
__asm__(HEAD FN("bump") "mov r3, lr\n adds r3, #4\n mov lr, r3\n b leaf\n"
        FN("leaf") "movs r0, #1\n bx lr\n" CALLER("bump"));
#elif SHAPE == 9
__asm__(HEAD FN("bump") "add lr, lr, #4\n b leaf\n" FN("leaf") "mov r0, #1\n bx lr\n" CALLER("bump"));
#else
#error "SHAPE 1 to 9"
#endif

u32 pick(void);

int main(void) {
    u32 v = pick();
    line("value", 1, &v);
    return (int)v;
}
