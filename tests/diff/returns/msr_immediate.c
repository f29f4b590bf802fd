/* ARM MSR with an immediate whose should-be-one bits 15-12 are 0 (e3200000, e3210000, and the
 * SPSR form e3600000, chosen by WORD) is undefined (an emulator raises SIGILL): the translation
 * reports it as untranslated, never as a TEQ or CMN without S that changes the flags. */
#include "diff.h"
#ifndef WORD
#define WORD 0xe3200000
#endif
#define S_(x) #x
#define S(x) S_(x)
int main(void) {
    u32 f;
    __asm__ volatile("mov r0, #0\n\tmov r1, #0\n\tmsr cpsr_f, #0\n\t"
                     ".word " S(WORD) "\n\tmrs %0, cpsr" : "=r"(f) : : "r0", "r1", "cc");
    f &= 0xf0000000u;
    line("flags", 1, &f);
    return 0;
}
