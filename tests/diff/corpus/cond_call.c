/* Calls through a pointer under a condition, as code for ARMv4T (no BLX) makes them: the link
 * register is set and the jump taken under the same condition ("movne lr, pc" then "bxne r3"),
 * and the call returns to the next instruction. The hand-written callers are ARM code in every
 * build; main also makes the shape itself when built with -march=armv4t at -O1 and above. */
#include "diff.h"

#define ARM_FN __attribute__((naked, noinline, target("arm")))

/* f ? f(x) + 1000 : x + 1000, with BX. */
ARM_FN int call_bx(int (*f)(int), int x) {
    (void)f; (void)x;
    __asm__ volatile("push {r4, lr}\n\t"
                     "movs r3, r0\n\t"
                     "mov r0, r1\n\t"
                     "movne lr, pc\n\t"
                     "bxne r3\n\t"
                     "add r0, r0, #1000\n\t"
                     "pop {r4, pc}\n");
}

/* ARM code only: 3 * x. */
ARM_FN int triple(int x) {
    (void)x;
    __asm__ volatile("add r0, r0, r0, lsl #1\n\t"
                     "bx lr\n");
}

/* x > 0 ? triple(x) - 7 : x - 7, with MOV PC (no state change: the callee is ARM code). */
ARM_FN int call_mov_pc(int x) {
    (void)x;
    __asm__ volatile("push {r4, lr}\n\t"
                     "ldr r3, =triple\n\t"
                     "cmp r0, #0\n\t"
                     "movgt lr, pc\n\t"
                     "movgt pc, r3\n\t"
                     "sub r0, r0, #7\n\t"
                     "pop {r4, pc}\n"
                     ".ltorg\n");
}

/* (f && y < 0) ? f(x) ^ 0x55 : x ^ 0x55, with ADD LR, PC, #0; r4 must survive the call. */
ARM_FN int call_add_lr(int (*f)(int), int x, int y) {
    (void)f; (void)x; (void)y;
    __asm__ volatile("push {r4, lr}\n\t"
                     "mov r4, #0x55\n\t"
                     "mov r3, r0\n\t"
                     "mov r0, r1\n\t"
                     "cmp r3, #0\n\t"
                     "beq 1f\n\t"
                     "cmp r2, #0\n\t"
                     "addlt lr, pc, #0\n\t"
                     "bxlt r3\n"
                     "1:\n\t"
                     "eor r0, r0, r4\n\t"
                     "pop {r4, pc}\n");
}

static int calls;

__attribute__((noinline)) static int square_plus(int x) {
    ++calls;
    return x * x + 1;
}

__attribute__((noinline)) static int negate(int x) {
    ++calls;
    return -x;
}

static int (*volatile table[4])(int) = {square_plus, 0, negate, 0};
static void (*volatile cleanup)(void);
static int cleaned;

static void count_cleanup(void) { cleaned += 3; }

/* The C form of the shape: a call only when the pointer is set, then more work. */
__attribute__((noinline)) static int maybe_call(int (*f)(int), int x) {
    int r = x + 5;
    if (f) r += f(x);
    return r * 2;
}

__attribute__((noinline)) static void run_cleanup(void) {
    if (cleanup) cleanup();
    cleaned += 1;
}

int main(void) {
    int total = 0;
    for (int i = -4; i < 12; ++i) {
        int (*f)(int) = table[i & 3];
        int a = call_bx(f, i), b = call_mov_pc(i), c = call_add_lr(f, i, i - 3), d = maybe_call(f, i);
        put_dec(i); put_char(' '); put_dec(a); put_char(' '); put_dec(b); put_char(' ');
        put_dec(c); put_char(' '); put_dec(d); put_char('\n');
        total += a + b + c + d;
    }
    run_cleanup();
    cleanup = count_cleanup;
    run_cleanup();
    put_str("calls "); put_dec(calls); put_str(" cleaned "); put_dec(cleaned);
    put_str(" total "); put_dec(total); put_char('\n');
    flush();
    return total & 0x7f;
}
