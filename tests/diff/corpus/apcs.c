/* Hand-written functions with the classic APCS frame, returning with LDMDB FP, {FP, SP, PC}:
 * an indirect jump to the saved return address, which must come back to the caller. */
#include "diff.h"

/* a + b, in a frame of its own. */
__attribute__((naked, noinline, used)) int apcs_add(int a, int b) {
    (void)a; (void)b;
    __asm__ volatile("mov ip, sp\n\tstmdb sp!, {fp, ip, lr, pc}\n\tsub fp, ip, #4\n\t"
                     "add r0, r0, r1\n\t"
                     "ldmdb fp, {fp, sp, pc}\n");
}

/* apcs_add(a, b) * 3 + c, keeping c in r4 across the call, returning through the frame. */
__attribute__((naked, noinline)) static int apcs_outer(int a, int b, int c) {
    (void)a; (void)b; (void)c;
    __asm__ volatile("mov ip, sp\n\tstmdb sp!, {r4, fp, ip, lr, pc}\n\tsub fp, ip, #4\n\t"
                     "mov r4, r2\n\t"
                     "bl apcs_add\n\t"
                     "add r0, r0, r0, lsl #1\n\t"
                     "add r0, r0, r4\n\t"
                     "ldmdb fp, {r4, fp, sp, pc}\n");
}

static int (*volatile outer_ptr)(int, int, int) = apcs_outer;

int main(void) {
    int total = 0;
    for (int i = 0; i < 50; ++i) total += apcs_outer(i, 2 * i, 7);
    put_str("apcs "); put_dec(total); put_char(' '); put_dec(outer_ptr(1, 2, 3)); put_char('\n');
    flush();
    return total & 0x7f;
}
