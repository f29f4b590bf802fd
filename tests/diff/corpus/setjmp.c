/* setjmp and longjmp as the C library writes them (registers r4-r11, ip, sp, lr into the buffer,
 * and back), ARM or Thumb code as the program: longjmp returns into setjmp's caller from frames
 * further down. Jumps back into main again and again, out of 25 frames, between nested buffers,
 * with the value 0 (setjmp then returns 1); the stack pointer and values kept in callee-saved
 * registers must be those of the setjmp call afterwards. `nested` is code of the other state, so
 * its calls of setjmp and longjmp go through the linker's interworking veneers. */
#include "diff.h"

typedef int jmp_buf[23];
int setjmp(jmp_buf env) __attribute__((returns_twice));
void longjmp(jmp_buf env, int value) __attribute__((noreturn));

#ifdef __thumb__
__asm__(".syntax unified\n"
        ".text\n"
        ".thumb\n"
        ".global setjmp\n"
        ".type setjmp, %function\n"
        ".thumb_func\n"
        "setjmp:\n"
        "    stmia r0!, {r4-r7}\n"
        "    mov r1, r8\n"
        "    mov r2, r9\n"
        "    mov r3, r10\n"
        "    stmia r0!, {r1-r3}\n"
        "    mov r1, r11\n"
        "    mov r2, ip\n"
        "    mov r3, sp\n"
        "    stmia r0!, {r1-r3}\n"
        "    mov r1, lr\n"
        "    stmia r0!, {r1}\n"
        "    movs r0, #0\n"
        "    bx lr\n"
        ".size setjmp, . - setjmp\n"
        ".global longjmp\n"
        ".type longjmp, %function\n"
        ".thumb_func\n"
        "longjmp:\n"
        "    movs r2, r0\n"
        "    adds r2, #16\n"
        "    ldmia r2!, {r3-r6}\n"
        "    mov r8, r3\n"
        "    mov r9, r4\n"
        "    mov r10, r5\n"
        "    mov r11, r6\n"
        "    ldmia r2!, {r3-r5}\n"
        "    mov ip, r3\n"
        "    mov sp, r4\n"
        "    mov lr, r5\n"
        "    ldmia r0!, {r4-r7}\n"
        "    movs r0, r1\n"
        "    bne 1f\n"
        "    movs r0, #1\n"
        "1:  bx lr\n"
        ".size longjmp, . - longjmp\n");
#else
__asm__(".syntax unified\n"
        ".text\n"
        ".arm\n"
        ".global setjmp\n"
        ".type setjmp, %function\n"
        "setjmp:\n"
        "    stmia r0!, {r4-r11, ip, sp, lr}\n"
        "    mov r0, #0\n"
        "    bx lr\n"
        ".size setjmp, . - setjmp\n"
        ".global longjmp\n"
        ".type longjmp, %function\n"
        "longjmp:\n"
        "    ldmia r0!, {r4-r11, ip, sp, lr}\n"
        "    movs r0, r1\n"
        "    moveq r0, #1\n"
        "    bx lr\n"
        ".size longjmp, . - longjmp\n");
#endif

#ifdef __thumb__
#define OTHER_STATE __attribute__((target("arm")))
#else
#define OTHER_STATE __attribute__((target("thumb")))
#endif

__attribute__((naked, noinline)) static u32 stack_pointer(void) {
    __asm__ volatile("mov r0, sp\n\tbx lr\n");
}

static jmp_buf top, outer;
static u32 sp_base;
static int deepest;

static int dive(int depth, int limit, int value, int* buf);
static int (*volatile dive_ptr)(int, int, int, int*) = dive;

/* Recurses to `limit` frames, every other call through a pointer (so no level becomes a loop),
 * then longjmps. */
__attribute__((noinline)) static int dive(int depth, int limit, int value, int* buf) {
    int local[3] = {depth * 3, depth ^ 5, (int)opaque((u32)depth)};
    if (depth >= limit) {
        deepest = depth;
        longjmp(buf, value);
    }
    int v = (depth & 1 ? dive_ptr : dive)(depth + 1, limit, value, buf);
    return v + local[0] + local[1] + local[2];
}

static void print_sp(const char* label) {
    put_str(label); put_dec((s32)(sp_base - stack_pointer())); put_char('\n');
}

/* Its own buffer, jumped to from below several times, then a jump out to `outer` past it. */
OTHER_STATE __attribute__((noinline)) static int nested(int n) {
    jmp_buf mine;
    volatile int visits = 0;
    int seed = (int)opaque(17u * (u32)n);  /* set before setjmp, never changed */
    int r = setjmp(mine);
    ++visits;
    put_str("  nested "); put_dec(n); put_str(" r "); put_dec(r); put_str(" visits "); put_dec(visits);
    put_str(" seed "); put_dec(seed); put_char('\n');
    if (r < 3) dive(0, 4 + r, r + 1, mine);
    if (n == 2) dive(0, 6, 77, outer);
    if (n == 3) longjmp(outer, 0);
    return visits * 100 + r + seed;
}

int main(void) {
    sp_base = stack_pointer();
    volatile int round = 0;
    int kept = (int)opaque(1234u);  /* in a callee-saved register across every call */
    int r = setjmp(top);
    ++round;
    put_str("main r "); put_dec(r); put_str(" round "); put_dec(round); put_str(" deepest ");
    put_dec(deepest); put_str(" kept "); put_dec(kept); put_char('\n');
    print_sp("  sp ");
    if (round <= 5) dive(0, 5 * round, round == 3 ? 0 : 10 * round, top);

    for (int n = 1; n <= 3; ++n) {
        int o = setjmp(outer);
        if (o == 0) {
            put_str("nested result "); put_dec(nested(n)); put_char('\n');
        } else {
            put_str("out of nested "); put_dec(n); put_str(" with "); put_dec(o); put_char('\n');
        }
        print_sp("  sp ");
    }

    /* A jump from the function that called setjmp itself. */
    volatile int once = 0;
    if (setjmp(top) == 0) {
        once = 1;
        longjmp(top, 5);
    }
    put_str("once "); put_dec(once); put_str(" kept "); put_dec(kept); put_char('\n');
    print_sp("  sp ");
    flush();
    return kept & 0x7f;
}
