/* Every flag-setting Thumb data-processing form on boundary operands, with each carry/overflow
   state going in. One checksum line per form, so a difference names the form. */
#include "diff.h"

/* Each t_<name>(a, b, in) sets C = bit 0 and V = bit 1 of in, runs one instruction on r0/r1 and
   returns the result in the low word and NZCV (8, 4, 2, 1) in the high word. */
__asm__(
    ".syntax unified\n.thumb\n"
    ".macro FORM name, insn:vararg\n"
    "  .global t_\\name\n .thumb_func\n .type t_\\name, %function\n"
    "t_\\name:\n"
    "  push {r4-r7, lr}\n"
    "  mov r4, r8\n mov r5, r9\n mov r6, r10\n mov r7, r11\n push {r4-r7}\n"
    "  movs r4, #8\n mov r8, r4\n movs r4, #4\n mov r9, r4\n"
    "  movs r4, #2\n mov r10, r4\n movs r4, #1\n mov r11, r4\n"
    "  movs r4, #0\n mov r12, r4\n"
    "  mov lr, r1\n"
    "  lsrs r3, r2, #2\n bcc 5f\n movs r3, #0x80\n lsls r3, r3, #24\n cmp r3, #1\n b 6f\n"
    "5: cmp r0, r0\n"
    "6: lsrs r3, r2, #1\n"
    "  \\insn\n"
    "  bpl 1f\n add r12, r8\n"
    "1: bne 2f\n add r12, r9\n"
    "2: bcc 3f\n add r12, r10\n"
    "3: bvc 4f\n add r12, r11\n"
    "4: mov r1, r12\n"
    "  pop {r4-r7}\n mov r8, r4\n mov r9, r5\n mov r10, r6\n mov r11, r7\n"
    "  pop {r4-r7, pc}\n"
    ".endm\n"
    "FORM lsl0, lsls r0, r1, #0\n"
    "FORM lsl1, lsls r0, r1, #1\n"
    "FORM lsl31, lsls r0, r1, #31\n"
    "FORM lsr1, lsrs r0, r1, #1\n"
    "FORM lsr31, lsrs r0, r1, #31\n"
    "FORM lsr32, lsrs r0, r1, #32\n"
    "FORM asr1, asrs r0, r1, #1\n"
    "FORM asr31, asrs r0, r1, #31\n"
    "FORM asr32, asrs r0, r1, #32\n"
    "FORM add3, adds r0, r0, r1\n"
    "FORM sub3, subs r0, r0, r1\n"
    "FORM addi3, adds r0, r1, #7\n"
    "FORM subi3, subs r0, r1, #7\n"
    "FORM movi0, movs r0, #0\n"
    "FORM movi, movs r0, #200\n"
    "FORM cmpi, cmp r0, #200\n"
    "FORM addi8, adds r0, #200\n"
    "FORM subi8, subs r0, #200\n"
    "FORM and, ands r0, r1\n"
    "FORM eor, eors r0, r1\n"
    "FORM lslr, lsls r0, r1\n"
    "FORM lsrr, lsrs r0, r1\n"
    "FORM asrr, asrs r0, r1\n"
    "FORM adc, adcs r0, r1\n"
    "FORM sbc, sbcs r0, r1\n"
    "FORM ror, rors r0, r1\n"
    "FORM tst, tst r0, r1\n"
    "FORM neg, negs r0, r1\n"
    "FORM cmp, cmp r0, r1\n"
    "FORM cmn, cmn r0, r1\n"
    "FORM orr, orrs r0, r1\n"
    "FORM mul, muls r0, r1\n"
    "FORM bic, bics r0, r1\n"
    "FORM mvn, mvns r0, r1\n"
    "FORM cmphi, cmp r0, lr\n"
    "FORM addhi, add r0, lr\n"
    "FORM movhi, mov r0, lr\n");

/* Each t_<name> takes a in r0, b in r1 and in in r2, and returns its u64 in r0 (result) and r1
   (the flag sum built in r12); b is also copied to LR, so the cmphi, addhi and movhi forms read it
   as a high register. */
typedef u64 (*Form)(u32 a, u32 b, u32 in);
/* Declares each assembly routine so that kForms can take its address; each name must match a FORM
   line exactly. */
#define F(n) u64 t_##n(u32, u32, u32);
F(lsl0) F(lsl1) F(lsl31) F(lsr1) F(lsr31) F(lsr32) F(asr1) F(asr31) F(asr32) F(add3) F(sub3)
F(addi3) F(subi3) F(movi0) F(movi) F(cmpi) F(addi8) F(subi8) F(and) F(eor) F(lslr) F(lsrr)
F(asrr) F(adc) F(sbc) F(ror) F(tst) F(neg) F(cmp) F(cmn) F(orr) F(mul) F(bic) F(mvn) F(cmphi)
F(addhi) F(movhi)
#undef F

static const struct { const char* name; Form fn; } kForms[] = {
#define E(n) {#n, t_##n},
    E(lsl0) E(lsl1) E(lsl31) E(lsr1) E(lsr31) E(lsr32) E(asr1) E(asr31) E(asr32) E(add3) E(sub3)
    E(addi3) E(subi3) E(movi0) E(movi) E(cmpi) E(addi8) E(subi8) E(and) E(eor) E(lslr) E(lsrr)
    E(asrr) E(adc) E(sbc) E(ror) E(tst) E(neg) E(cmp) E(cmn) E(orr) E(mul) E(bic) E(mvn) E(cmphi)
    E(addhi) E(movhi)
#undef E
};

/* Boundary operands: shift amounts around 32, byte limits, sign edges and all-ones; 0xFFFFFF38 is
   -200 as a signed value, the negation of the #200 immediate forms. */
static const u32 kValues[] = {0u, 1u, 2u, 7u, 31u, 32u, 33u, 200u, 255u, 256u, 0x7FFFFFFFu,
                              0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFF38u, 0x12345678u};

int main(void) {
    u32 all = 0;
    for (unsigned f = 0; f < sizeof kForms / sizeof kForms[0]; ++f) {
        /* FNV-1a over the 16 × 16 × 4 = 1024 calls of one form, so every operand pair meets every
           flag state going in. */
        u32 h = 0x811C9DC5u;
        for (unsigned i = 0; i < sizeof kValues / 4; ++i)
            for (unsigned j = 0; j < sizeof kValues / 4; ++j)
                for (u32 in = 0; in < 4; ++in) {
                    /* in runs 0..3. The routine first shifts bit 1 of in out into C: if it is set,
                       it compares 0x80000000 with 1, which overflows, so V = 1; if not, cmp r0, r0
                       leaves V = 0. A second shift then puts bit 0 of in into C without touching
                       V. */
                    u64 r = kForms[f].fn(kValues[i], kValues[j], in);
                    /* The low word (result) is folded in before the high word (flags); this order
                       is part of the checksum. */
                    h = (h ^ (u32)r) * 0x01000193u;
                    h = (h ^ (u32)(r >> 32)) * 0x01000193u;
                }
        /* One line per form, so a mismatch points at the instruction; XOR-folding the hashes keeps
           the exit code sensitive to every form. */
        line(kForms[f].name, 1, &h);
        all ^= h;
    }
    return (int)(all & 0x7F);
}
