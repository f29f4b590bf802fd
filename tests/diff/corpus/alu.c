/* Data processing: every opcode, every shifter form, with and without S, over edge values;
 * prints each result with the N Z C V flags. Carry in is set both ways. */
#include "diff.h"

/* Keeps CPSR bits 31 to 27: N, Z, C, V and bit 27, which is Q on cores that have it. The mode and
   control bits are dropped, so the printed flags do not depend on the state the program runs in. */
#define FLAGS 0xF8000000u

/* r = insn(a, b) with the flags preset to fin; returns the flags after. */
#define OP(name, insn)                                                                    \
    static u32 name(u32 a, u32 b, u32 fin, u32* res) {                                    \
        u32 r = 0x5A5A5A5Au, f;                                                           \
        __asm__ volatile("msr cpsr_f, %[fin]\n\t" insn "\n\tmrs %[f], cpsr"               \
                         : [r] "+&r"(r), [f] "=&r"(f)                                     \
                         : [a] "r"(a), [b] "r"(b), [fin] "r"(fin)                         \
                         : "cc");                                                          \
        *res = r;                                                                          \
        return f & FLAGS;                                                                  \
    }

/* Each OP line makes one static function. The compare and test forms write no result register, so
   they return the 0x5A5A5A5A marker, and the -ns forms leave the flags as preset. lsr #32, asr #32
   and rrx are the shifter's special encodings, and register shifts use only the bottom byte of b.
   In pc, ARM state reads pc as the instruction's address plus 8: at address A the add gives A +
   16, the sub sees A + 12, and the result is 4. */
OP(t_and, "ands %[r], %[a], %[b]")
OP(t_eor, "eors %[r], %[a], %[b], lsl #1")
OP(t_sub, "subs %[r], %[a], %[b]")
OP(t_rsb, "rsbs %[r], %[a], %[b], lsr #3")
OP(t_add, "adds %[r], %[a], %[b]")
OP(t_adc, "adcs %[r], %[a], %[b]")
OP(t_sbc, "sbcs %[r], %[a], %[b]")
OP(t_rsc, "rscs %[r], %[a], %[b]")
OP(t_tst, "tst %[a], %[b], ror #7")
OP(t_teq, "teq %[a], %[b], asr #31")
OP(t_cmp, "cmp %[a], %[b]")
OP(t_cmn, "cmn %[a], %[b]")
OP(t_orr, "orrs %[r], %[a], %[b], lsr #32")
OP(t_mov, "movs %[r], %[b], asr #32")
OP(t_bic, "bics %[r], %[a], %[b], rrx")
OP(t_mvn, "mvns %[r], %[b], lsl #31")
OP(t_adc_ns, "adc %[r], %[a], %[b], ror #16")
OP(t_sbc_ns, "sbc %[r], %[a], %[b]")
OP(t_rsc_ns, "rsc %[r], %[a], %[b], lsl #2")
OP(t_imm_rot, "ands %[r], %[a], #0xF000000F")
OP(t_imm_norot, "movs %[r], #0x80")
OP(t_imm_rot_hi, "movs %[r], #0x80000000")
OP(t_add_imm, "adds %[r], %[a], #0x3FC")
OP(t_cmp_imm, "cmp %[a], #0x100")
OP(t_lsl_reg, "movs %[r], %[a], lsl %[b]")
OP(t_lsr_reg, "movs %[r], %[a], lsr %[b]")
OP(t_asr_reg, "movs %[r], %[a], asr %[b]")
OP(t_ror_reg, "movs %[r], %[a], ror %[b]")
OP(t_add_reg_sh, "adds %[r], %[a], %[a], lsl %[b]")
OP(t_orr_reg_sh, "orr %[r], %[b], %[a], ror %[b]")
OP(t_lsl0, "movs %[r], %[a], lsl #0")
OP(t_lsr1, "movs %[r], %[a], lsr #1")
OP(t_asr1, "movs %[r], %[a], asr #1")
OP(t_ror31, "movs %[r], %[a], ror #31")
OP(t_rrx, "movs %[r], %[a], rrx")
OP(t_mov_pc, "add %[r], pc, #8\n\tsub %[r], %[r], pc")

typedef u32 (*op_fn)(u32, u32, u32, u32*);
static const struct { const char* name; op_fn fn; } kOps[] = {
    {"and", t_and}, {"eor", t_eor}, {"sub", t_sub}, {"rsb", t_rsb}, {"add", t_add},
    {"adc", t_adc}, {"sbc", t_sbc}, {"rsc", t_rsc}, {"tst", t_tst}, {"teq", t_teq},
    {"cmp", t_cmp}, {"cmn", t_cmn}, {"orr", t_orr}, {"mov", t_mov}, {"bic", t_bic},
    {"mvn", t_mvn}, {"adc-ns", t_adc_ns}, {"sbc-ns", t_sbc_ns}, {"rsc-ns", t_rsc_ns},
    {"imm-rot", t_imm_rot}, {"imm-norot", t_imm_norot}, {"imm-rot-hi", t_imm_rot_hi},
    {"add-imm", t_add_imm}, {"cmp-imm", t_cmp_imm}, {"lsl-reg", t_lsl_reg},
    {"lsr-reg", t_lsr_reg}, {"asr-reg", t_asr_reg}, {"ror-reg", t_ror_reg},
    {"add-reg-sh", t_add_reg_sh}, {"orr-reg-sh", t_orr_reg_sh}, {"lsl0", t_lsl0},
    {"lsr1", t_lsr1}, {"asr1", t_asr1}, {"ror31", t_ror31}, {"rrx", t_rrx}, {"pc", t_mov_pc},
};

/* Edge values: the neighbours of the sign bit, shift amounts 31 to 33, and 0x100 and 0x1FF, whose
   bottom bytes give register shifts of 0 and 255. */
static const u32 kValues[] = {0, 1, 2, 31, 32, 33, 0xFF, 0x100, 0x7FFFFFFF, 0x80000000, 0x80000001,
                              0xFFFFFFFF, 0xFFFFFFFE, 0x12345678, 0xF00000FF, 0x1FF};

int main(void) {
    u32 sum = 0;
    for (unsigned o = 0; o < sizeof kOps / sizeof kOps[0]; ++o) {
        put_str(kOps[o].name);
        put_char('\n');
        for (unsigned i = 0; i < sizeof kValues / sizeof kValues[0]; ++i) {
            /* Takes every third value, indices 0, 3, 6, 9, 12 and 15, so each a meets six b
               values. */
            for (unsigned j = 0; j < sizeof kValues / sizeof kValues[0]; j += 3) {
                for (u32 k = 0; k < 4; ++k) {
                    /* k = 0 to 3 presets 0x00000000, 0x50000000 (Z and V), 0xA0000000 (N and C)
                       and 0xF0000000, so carry in is clear for the first two and set for the last
                       two. */
                    u32 fin = k * 0x50000000u;
                    u32 res, f = kOps[o].fn(kValues[i], kValues[j], fin, &res);
                    u32 vals[2] = {res, f};
                    /* Every combination enters the hash, including those that are not printed. */
                    sum = sum * 31 + res + f;
                    /* Prints the b = 0 column for each a, plus the diagonal, which can only meet
                       at the six shared indices: 64 + 20 = 84 lines per opcode. */
                    if (j == 0 || i == j) line("  ", 2, vals);
                }
            }
        }
    }
    put_str("sum ");
    put_hex(sum);
    put_char('\n');
    /* There is no flush here because _start hands the return value to finish, which flushes and
       exits. The low 7 bits of sum become the exit status. */
    return (int)(sum & 0x7F);
}
