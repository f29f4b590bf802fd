/* Status-register moves in user mode: MSR of the flags from a register and an immediate, MRS
 * back, the flags kept across other instructions, and the Q flag's stickiness. */
#include "diff.h"

static u32 msr_reg(u32 v) {
    u32 r;
    __asm__ volatile("msr cpsr_f, %1\n\tmrs %0, cpsr" : "=r"(r) : "r"(v) : "cc");
    return r & 0xF8000000u;
}

#define MSR_IMM(name, imm)                                                              \
    static u32 name(void) {                                                             \
        u32 r;                                                                          \
        __asm__ volatile("msr cpsr_f, #" #imm "\n\tmrs %0, cpsr" : "=r"(r) : : "cc");   \
        return r & 0xF8000000u;                                                         \
    }
MSR_IMM(imm_n, 0x80000000)
MSR_IMM(imm_zc, 0x60000000)
MSR_IMM(imm_vq, 0x18000000)
MSR_IMM(imm_none, 0)

/* Flags survive loads, stores and moves that do not set them; then drive conditions. */
static u32 keep_flags(u32 v, u32* slot) {
    u32 r = 0, f;
    __asm__ volatile("msr cpsr_f, %2\n\t"
                     "str %2, [%3]\n\t"
                     "ldr %0, [%3]\n\t"
                     "mov %0, %0, lsl #1\n\t"
                     "addeq %0, %0, #1\n\t"
                     "addcs %0, %0, #2\n\t"
                     "addmi %0, %0, #4\n\t"
                     "addvs %0, %0, #8\n\t"
                     "mrs %1, cpsr"
                     : "+&r"(r), "=&r"(f) : "r"(v), "r"(slot) : "cc", "memory");
    return r ^ (f & 0xF8000000u);
}

/* Q stays set through a flag-setting ADDS after a saturating add, until MSR clears it. */
static u32 sticky_q(u32 a) {
    u32 f1, f2, f3, r;
    __asm__ volatile("msr cpsr_f, #0\n\t"
                     "qadd %0, %4, %4\n\t"
                     "mrs %1, cpsr\n\t"
                     "adds %0, %0, #0\n\t"
                     "mrs %2, cpsr\n\t"
                     "msr cpsr_f, #0\n\t"
                     "mrs %3, cpsr"
                     : "=&r"(r), "=&r"(f1), "=&r"(f2), "=&r"(f3) : "r"(a) : "cc");
    return (f1 >> 27 & 1) | (f2 >> 26 & 2) | (f3 >> 25 & 4) | (r & ~7u);
}

int main(void) {
    u32 slot;
    for (u32 f = 0; f < 32; ++f) {
        u32 v[2] = {msr_reg(f << 27), keep_flags(f << 27, &slot)};
        line("msr", 2, v);
    }
    u32 imm[4] = {imm_n(), imm_zc(), imm_vq(), imm_none()};
    line("imm", 4, imm);
    u32 q[3] = {sticky_q(0x40000000u), sticky_q(1), sticky_q(0xC0000000u)};
    line("q", 3, q);
    return 0;
}
