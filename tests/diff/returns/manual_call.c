/* Calls written by hand in ARM code, chosen by FORM: 1 "mov lr, pc; bx r3", 2 "mov lr, pc;
 * ldr pc, [r2, #4]" (a call through a table), 3 "mov lr, pc; mov pc, r3", 4 "adr lr, 1f; bx r3"
 * returning past a skipped word, 5 Thumb "bl via_r3" with via_r3: "bx r3", 6 "add lr, pc, #4;
 * ldr pc, [r2, #4]" returning past a skipped word. The callee adds 16 to r0, then the caller
 * adds 1: 17 every time. */
#include "diff.h"
#ifndef FORM
#define FORM 1
#endif
#if FORM == 1
#define CALL " ldr r3, =add16\n mov lr, pc\n bx r3\n"
#elif FORM == 2
#define CALL " ldr r2, =table\n mov lr, pc\n ldr pc, [r2, #4]\n"
#elif FORM == 3
#define CALL " ldr r3, =add16\n mov lr, pc\n mov pc, r3\n"
#elif FORM == 4
#define CALL " ldr r3, =add16\n adr lr, 1f\n bx r3\n add r0, r0, #0x100\n1:\n"
#elif FORM == 6
#define CALL " ldr r2, =table\n add lr, pc, #4\n ldr pc, [r2, #4]\n add r0, r0, #0x100\n"
#endif
#if FORM == 5
__asm__(".text\n.syntax unified\n.thumb\n.align 2\n"
        ".global add16\n.type add16, %function\n.thumb_func\nadd16: adds r0, #16\n bx lr\n"
        ".global calls\n.type calls, %function\n.thumb_func\n"
        "calls: push {r4, lr}\n movs r0, #0\n ldr r3, =add16\n bl via_r3\n adds r0, #1\n pop {r4, pc}\n"
        ".align 2\n.type via_r3, %function\n.thumb_func\nvia_r3: bx r3\n nop\n.ltorg\n");
#else
__asm__(".text\n.syntax unified\n.arm\n.align 2\n"
        ".global add16\n.type add16, %function\nadd16: add r0, r0, #16\n bx lr\n"
        ".global calls\n.type calls, %function\n"
        "calls: push {r4, lr}\n mov r0, #0\n" CALL " add r0, r0, #1\n pop {r4, pc}\n.ltorg\n"
        ".data\n.align 2\ntable: .word 0, add16\n.text\n");
#endif
u32 calls(void);
int main(void) {
    u32 v = calls();
    line("value", 1, &v);
    return (int)(v & 0x7f);
}
