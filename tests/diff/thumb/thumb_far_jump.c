/* A Thumb function longer than a B instruction reaches: the compiler closes its loop, and leaves
   it, with BL used as a far jump (LR saved by the prologue and dead). `far_exit` leaves through
   the block such a jump reached, with code after the BL that the guest never runs. `local_calls`
   calls routines of its own body that do come back through LR: those BLs stay calls. */
#include "diff.h"

static volatile u32 v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

/* 192 steps: more than 2 KiB of code at every optimisation level. */
#define STEP(k) acc = acc * (2u * (k) + 3u) + (v[(k) & 15] ^ (7u * (k)));
#define STEP4(k) STEP(k) STEP(k + 1) STEP(k + 2) STEP(k + 3)
#define STEP16(k) STEP4(k) STEP4(k + 4) STEP4(k + 8) STEP4(k + 12)
#define STEP64(k) STEP16(k) STEP16(k + 16) STEP16(k + 32) STEP16(k + 48)

__attribute__((noinline)) static u32 far(u32 n) {
    u32 acc = 1;
    while (n--) {
        if (v[n & 15] == 77) break;
        STEP64(0) STEP64(64) STEP64(128)
    }
    return acc;
}

u32 far_exit(u32 n);
__asm__(".text\n.syntax unified\n.align 2\n.global far_exit\n.thumb\n.thumb_func\n.type far_exit, %function\n"
        "far_exit:\n"
        "  push {r4, lr}\n"
        "  adds r4, r0, #0\n"
        "  bl 2f\n"
        "  movs r0, #0xee\n"    /* after the far jump: never run */
        "  bx lr\n"
        "  .space 2048\n"
        "2:\n"
        "  adds r0, r4, #5\n"
        "  pop {r4, pc}\n"      /* returns to far_exit's caller */
        ".size far_exit, .-far_exit\n");

/* Routines inside the function that return through LR: BX LR, a push of LR popped into the PC,
   LR kept in a register, a conditional MOV PC, LR; one more leaves through a tail call. */
u32 local_calls(u32 n);
__asm__(".text\n.syntax unified\n.align 2\n.global local_calls\n.thumb\n.thumb_func\n.type local_calls, %function\n"
        "local_calls:\n"
        "  push {r4, r5, lr}\n"
        "  adds r4, r0, #0\n"
        "  bl 1f\n"
        "  adds r5, r0, #0\n"
        "  bl 2f\n"
        "  adds r5, r5, r0\n"
        "  bl 3f\n"
        "  adds r5, r5, r0\n"
        "  bl 4f\n"
        "  adds r5, r5, r0\n"
        "  adds r0, r4, #0\n"
        "  bl 6f\n"
        "  adds r0, r5, r0\n"
        "  pop {r4, r5, pc}\n"
        "1: adds r0, r4, #3\n"
        "  bx lr\n"
        "2: push {r4, lr}\n"
        "  lsls r0, r4, #2\n"
        "  pop {r4, pc}\n"
        "3: mov r3, lr\n"
        "  adds r0, r4, #7\n"
        "  bx r3\n"
        "4: cmp r4, #0\n"
        "  beq 5f\n"
        "  lsls r0, r4, #4\n"
        "  mov pc, lr\n"
        "5: movs r0, #1\n"
        "  mov pc, lr\n"
        "6: b local_leaf\n"
        ".size local_calls, .-local_calls\n"
        ".thumb_func\n.type local_leaf, %function\n"
        "local_leaf:\n"
        "  lsls r0, r0, #5\n"
        "  bx lr\n"
        ".size local_leaf, .-local_leaf\n");

int main(void) {
    u32 r[3] = {far(opaque(5)), far_exit(opaque(42)), local_calls(opaque(9))};
    line("far", 3, r);
    return (int)((r[0] ^ r[1] ^ r[2]) & 0x7F);
}
