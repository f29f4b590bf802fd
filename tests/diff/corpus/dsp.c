/* ARMv5TE DSP instructions: QADD, QSUB, QDADD, QDSUB, SMLAxy, SMLAWy, SMULWy, SMLALxy, SMULxy and
 * CLZ. A table of results documented for the architecture is checked first (a mismatch is
 * printed and sets the exit code), then the same instructions run over a grid of values. */
#include "diff.h"

/* CPSR bit 27, the sticky saturation flag: once set, only a write to the CPSR clears it. */
#define Q 0x08000000u

/* r = insn with Q cleared first; returns Q after. */
#define DSP(name, insn)                                                                    \
    static u32 name(u32 a, u32 b, u32 acc, u32* res) {                                    \
        u32 r = acc, f;                                                                    \
        __asm__ volatile("msr cpsr_f, #0\n\t" insn "\n\tmrs %[f], cpsr"                   \
                         : [r] "+&r"(r), [f] "=&r"(f) : [a] "r"(a), [b] "r"(b) : "cc");   \
        *res = r;                                                                          \
        return f & Q;                                                                      \
    }

/* Each DSP line makes one function with r preloaded from acc, so the SMLA forms use it as the
   addend and the others overwrite it. msr cpsr_f, #0 clears Q first because Q is sticky. The x and
   y letters choose the bottom or top half of a and of b. SMLAW and SMULW keep the top 32 bits of
   the 48-bit product, and clz ignores both b and acc. */
DSP(d_qadd, "qadd %[r], %[a], %[b]")
DSP(d_qsub, "qsub %[r], %[a], %[b]")
DSP(d_qdadd, "qdadd %[r], %[a], %[b]")
DSP(d_qdsub, "qdsub %[r], %[a], %[b]")
DSP(d_smlabb, "smlabb %[r], %[a], %[b], %[r]")
DSP(d_smlatb, "smlatb %[r], %[a], %[b], %[r]")
DSP(d_smlabt, "smlabt %[r], %[a], %[b], %[r]")
DSP(d_smlatt, "smlatt %[r], %[a], %[b], %[r]")
DSP(d_smlawb, "smlawb %[r], %[a], %[b], %[r]")
DSP(d_smlawt, "smlawt %[r], %[a], %[b], %[r]")
DSP(d_smulwb, "smulwb %[r], %[a], %[b]")
DSP(d_smulwt, "smulwt %[r], %[a], %[b]")
DSP(d_smulbb, "smulbb %[r], %[a], %[b]")
DSP(d_smultt, "smultt %[r], %[a], %[b]")
DSP(d_smulbt, "smulbt %[r], %[a], %[b]")
DSP(d_clz, "clz %[r], %[a]")

static u32 smlal_bt(u32 a, u32 b, u32 hi, u32 lo, u32* out_lo) {
    /* Adds the signed product of a's bottom half and b's top half to the 64-bit value hi:lo; no
       flags change. */
    __asm__ volatile("smlalbt %[l], %[h], %[a], %[b]" : [l] "+r"(lo), [h] "+r"(hi) : [a] "r"(a), [b] "r"(b));
    *out_lo = lo;
    return hi;
}

typedef u32 (*dsp_fn)(u32, u32, u32, u32*);
/* Each row holds a, b, acc, the expected result and the expected Q. In smlabb overflow, 1 * 1 +
   0x7FFFFFFF wraps to 0x80000000 and sets Q without saturating. In smlawb overflow, 0x7FFFFFFF *
   0x7FFF = 0x3FFF7FFF8001, whose top 32 bits, 0x3FFF7FFF, plus 0x7FFFFFFF give 0xBFFF7FFE. */
static const struct { const char* name; dsp_fn fn; u32 a, b, acc, want, want_q; } kDocumented[] = {
    {"qadd max+1", d_qadd, 0x7FFFFFFF, 1, 0, 0x7FFFFFFF, Q},
    {"qadd min-1", d_qadd, 0x80000000, 0xFFFFFFFF, 0, 0x80000000, Q},
    {"qadd plain", d_qadd, 5, 0xFFFFFFFD, 0, 2, 0},
    {"qsub min-1", d_qsub, 0x80000000, 1, 0, 0x80000000, Q},
    {"qsub 0-min", d_qsub, 0, 0x80000000, 0, 0x7FFFFFFF, Q},
    {"qsub plain", d_qsub, 3, 5, 0, 0xFFFFFFFE, 0},
    {"qdadd doubling saturates", d_qdadd, 0, 0x40000000, 0, 0x7FFFFFFF, Q},
    {"qdadd plain", d_qdadd, 1, 0x20000000, 0, 0x40000001, 0},
    {"qdadd sum saturates", d_qdadd, 0x70000000, 0x10000000, 0, 0x7FFFFFFF, Q},
    {"qdsub doubling saturates", d_qdsub, 0, 0xC0000000, 0, 0x7FFFFFFF, Q},
    {"qdsub plain", d_qdsub, 10, 2, 0, 6, 0},
    {"smlabb overflow", d_smlabb, 1, 1, 0x7FFFFFFF, 0x80000000, Q},
    {"smlabb signed", d_smlabb, 0xFFFF, 3, 10, 7, 0},
    {"smlatt", d_smlatt, 0x80000000, 0x80000000, 0, 0x40000000, 0},
    {"smlawb overflow", d_smlawb, 0x7FFFFFFF, 0x7FFF, 0x7FFFFFFF, 0xBFFF7FFE, Q},
    {"smlawt", d_smlawt, 0x00020000, 0xFFFF0000, 0, 0xFFFFFFFE, 0},
    {"smulwb keeps bits 16-47", d_smulwb, 0x80000000, 0x8000, 0, 0x40000000, 0},
    {"smulwt", d_smulwt, 0xFFFFFFFF, 0x00010000, 0, 0xFFFFFFFF, 0},
    {"smulbb min*min", d_smulbb, 0x8000, 0x8000, 0, 0x40000000, 0},
    {"clz 0", d_clz, 0, 0, 0, 32, 0},
    {"clz 1", d_clz, 1, 0, 0, 31, 0},
    {"clz top", d_clz, 0x80000000, 0, 0, 0, 0},
};

static const struct { const char* name; dsp_fn fn; } kGrid[] = {
    {"qadd", d_qadd}, {"qsub", d_qsub}, {"qdadd", d_qdadd}, {"qdsub", d_qdsub},
    {"smlabb", d_smlabb}, {"smlatb", d_smlatb}, {"smlabt", d_smlabt}, {"smlatt", d_smlatt},
    {"smlawb", d_smlawb}, {"smlawt", d_smlawt}, {"smulwb", d_smulwb}, {"smulwt", d_smulwt},
    {"smulbb", d_smulbb}, {"smultt", d_smultt}, {"smulbt", d_smulbt}, {"clz", d_clz},
};
/* Halfword edges (0x7FFF, 0x8000, 0xFFFF, 0x10000) sit beside word edges, so both the 16-bit and
   the 32-bit operands cross their sign bits. */
static const u32 kValues[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                              0xFFFFFFFF, 0xC0000000, 0x40000000, 0x8001FFFF};

int main(void) {
    int bad = 0;
    for (unsigned i = 0; i < sizeof kDocumented / sizeof kDocumented[0]; ++i) {
        u32 r, q = kDocumented[i].fn(kDocumented[i].a, kDocumented[i].b, kDocumented[i].acc, &r);
        if (r != kDocumented[i].want || q != kDocumented[i].want_q) {
            u32 v[2] = {r, q};
            put_str("MISMATCH ");
            line(kDocumented[i].name, 2, v);
            ++bad;
        }
    }
    put_str("documented mismatches "); put_dec(bad); put_char('\n');
    u32 sum = 0;
    for (unsigned g = 0; g < sizeof kGrid / sizeof kGrid[0]; ++g) {
        put_str(kGrid[g].name);
        for (unsigned i = 0; i < 12; ++i)
            for (unsigned j = 0; j < 12; ++j) {
                /* acc is drawn from the table by (i * 5 + j) % 12, so the addend changes across
                   the grid; for example, i = 1, j = 2 takes index 7, which is 0x80000000. */
                u32 r, q = kGrid[g].fn(kValues[i], kValues[j], kValues[(i * 5 + j) % 12], &r);
                sum = sum * 33 + r + q;
                /* Only the diagonal is printed. q is 0 or 0x08000000, so q >> 27 puts Q into bit 0
                   of the printed word, while sum adds q whole. */
                if (i == j) { put_char(' '); put_hex(r | (q >> 27)); }
            }
        put_char('\n');
    }
    u32 lo, hi = smlal_bt(0x80000000u, 0x7FFF0000u, 0x7FFFFFFFu, 0xFFFFFFFFu, &lo);
    u32 v[2] = {hi, lo};
    line("smlalbt", 2, v);
    put_str("sum "); put_hex(sum); put_char('\n');
    /* The exit status counts only the documented mismatches; finish flushes the buffered output. */
    return bad;
}
