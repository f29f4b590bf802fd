/* A Thumb function whose literal pool, behind a call that never returns, holds a halfword that
 * reads as a conditional branch (0xD7F9) into the second half of an earlier BL pair, as in
 * newlib's start-up code built with -mthumb -O0. The pair must stay one call that returns to the
 * instruction after it. Thumb code in every build. */
#include "diff.h"

#define THUMB_FN __attribute__((naked, noinline, target("thumb")))

/* x * 5 */
THUMB_FN int times5(int x) {
    (void)x;
    __asm__ volatile(".syntax unified\n\t"
                     "lsls r1, r0, #2\n\t"
                     "adds r0, r0, r1\n\t"
                     "bx lr\n");
}

/* Never returns: exit(99). */
THUMB_FN void stop(void) {
    __asm__ volatile(".syntax unified\n\t"
                     "movs r0, #99\n\t"
                     "movs r7, #1\n\t"
                     "svc 0\n"
                     "1:\n\t"
                     "b 1b\n");
}

/* x >= 0 ? x * 5 + 3 : exit(99) */
THUMB_FN int checked(int x) {
    (void)x;
    __asm__ volatile(".syntax unified\n\t"
                     "push {r4, lr}\n\t"
                     "movs r4, #3\n"
                     "0:\n\t"
                     "bl times5\n\t"        /* its second half: 0b + 2 */
                     "cmp r0, #0\n\t"
                     "bge 2f\n\t"
                     "bl stop\n"
                     "1:\n\t"
                     ".short 0xD700 | ((((0b + 2) - (1b + 4)) >> 1) & 0xFF)\n\t"
                     ".short 0\n"
                     "2:\n\t"
                     "adds r0, r0, r4\n\t"
                     "pop {r4, pc}\n");
}

int main(void) {
    int total = 0;
    for (int i = 0; i < 20; ++i) {
        int v = checked(i * 7);
        put_dec(v); put_char(i % 10 == 9 ? '\n' : ' ');
        total += v;
    }
    put_str("total "); put_dec(total); put_char('\n');
    flush();
    return total & 0x7f;
}
