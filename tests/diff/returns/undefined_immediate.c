/* ARM words with bits 27-23 = 00110 and bits 21-20 = 00 are undefined on ARMv5TE (later cores
 * read them as MOVW / MOVT); the CPU raises the undefined-instruction exception. They are no
 * TST or CMP without S: the translation reports both as untranslated, and the flags they would
 * have changed are never seen. */
#include "diff.h"

int main(void) {
    u32 f[2];
    __asm__ volatile("mov r0, #5\n\tmsr cpsr_f, #0\n\t.word 0xe3000000\n\tmrs %0, cpsr" : "=r"(f[0]) : : "r0", "cc");
    __asm__ volatile("mov r0, #5\n\tmsr cpsr_f, #0\n\t.word 0xe3401234\n\tmrs %0, cpsr" : "=r"(f[1]) : : "r0", "cc");
    line("flags", 2, f);
    return 0;
}
