/* Multiplies: MUL, MLA, UMULL, UMLAL, SMULL, SMLAL with and without S, and compiler-made 64-bit
 * arithmetic. */
#include "diff.h"

/* Before the instruction, the flag byte of CPSR is loaded from fin, and afterwards CPSR is read
   back. A non-S form must therefore return fin's flags unchanged, while an S form shows what it
   set. The mask keeps N, Z, C, V and Q. The early-clobber "=&r" outputs keep r and f out of every
   input register, because the asm writes them while a, b, acc and fin are still to be read. */
#define MUL3(name, insn)                                                                   \
    static u32 name(u32 a, u32 b, u32 acc, u32 fin, u32* res) {                           \
        u32 r, f;                                                                          \
        __asm__ volatile("msr cpsr_f, %[fin]\n\t" insn "\n\tmrs %[f], cpsr"               \
                         : [r] "=&r"(r), [f] "=&r"(f)                                     \
                         : [a] "r"(a), [b] "r"(b), [c] "r"(acc), [fin] "r"(fin) : "cc");   \
        *res = r;                                                                          \
        return f & 0xF8000000u;                                                            \
    }
/* h and l are read-write because UMLAL and SMLAL add the product to the 64-bit value hi_in:lo_in
   already in the pair; UMULL and SMULL simply overwrite it. */
#define MUL64(name, insn)                                                                  \
    static u32 name(u32 a, u32 b, u32 hi_in, u32 lo_in, u32 fin, u32* hi, u32* lo) {      \
        u32 h = hi_in, l = lo_in, f;                                                       \
        __asm__ volatile("msr cpsr_f, %[fin]\n\t" insn "\n\tmrs %[f], cpsr"               \
                         : [h] "+&r"(h), [l] "+&r"(l), [f] "=&r"(f)                       \
                         : [a] "r"(a), [b] "r"(b), [fin] "r"(fin) : "cc");                 \
        *hi = h;                                                                           \
        *lo = l;                                                                           \
        return f & 0xF8000000u;                                                            \
    }

/* In every 64-bit form, l is the low destination and h the high one. */
MUL3(m_mul, "mul %[r], %[a], %[b]")
MUL3(m_muls, "muls %[r], %[a], %[b]")
MUL3(m_mla, "mla %[r], %[a], %[b], %[c]")
MUL3(m_mlas, "mlas %[r], %[a], %[b], %[c]")
MUL64(m_umull, "umull %[l], %[h], %[a], %[b]")
MUL64(m_umulls, "umulls %[l], %[h], %[a], %[b]")
MUL64(m_umlal, "umlal %[l], %[h], %[a], %[b]")
MUL64(m_umlals, "umlals %[l], %[h], %[a], %[b]")
MUL64(m_smull, "smull %[l], %[h], %[a], %[b]")
MUL64(m_smulls, "smulls %[l], %[h], %[a], %[b]")
MUL64(m_smlal, "smlal %[l], %[h], %[a], %[b]")
MUL64(m_smlals, "smlals %[l], %[h], %[a], %[b]")

static u32 (*const k3[])(u32, u32, u32, u32, u32*) = {m_mul, m_muls, m_mla, m_mlas};
/* main calls these by index, so the order here fixes the order of the printed lines. */
static u32 (*const k64[])(u32, u32, u32, u32, u32, u32*, u32*) = {
    m_umull, m_umulls, m_umlal, m_umlals, m_smull, m_smulls, m_smlal, m_smlals};

/* There are nine values, and main's loops hard-code 9 both as a bound and as the modulus. */
static const u32 kValues[] = {0, 1, 3, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};

int main(void) {
    /* There are 81 operand pairs, each printing four "m" lines and then eight "l" lines. */
    for (unsigned i = 0; i < 9; ++i)
        for (unsigned j = 0; j < 9; ++j) {
            for (unsigned k = 0; k < 4; ++k) {
                /* The accumulator is kValues[(i+j)%9]; for example, i=7 and j=5 give index 3,
                   which is 0xFFFF. fin 0x30000000 presets C and V, which the non-S forms must
                   leave as they are. */
                u32 r, f = k3[k](kValues[i], kValues[j], kValues[(i + j) % 9], 0x30000000u, &r);
                u32 v[2] = {r, f};
                line("m", 2, v);
            }
            for (unsigned k = 0; k < 8; ++k) {
                /* The 64-bit accumulator is kValues[j]:kValues[i], so the accumulating forms start
                   from the operands swapped into hi and lo. */
                u32 hi, lo, f = k64[k](kValues[i], kValues[j], kValues[j], kValues[i], 0x30000000u, &hi, &lo);
                u32 v[3] = {hi, lo, f};
                line("l", 3, v);
            }
        }
    /* 64-bit arithmetic the compiler lowers itself. */
    u64 x = 0x123456789ABCDEFull, acc = 1;
    s64 y = -987654321012345ll;
    for (int i = 0; i < 40; ++i) {
        /* The mask keeps the shift count below 64, and y >> is a 64-bit shift of a signed value
           that the compiler lowers itself. */
        acc = acc * x + (u64)(y >> (i & 63));
        /* This rotates left by 7, since 57 is 64 minus 7. */
        x = (x << 7) | (x >> 57);
        y = y * 3 + i;
    }
    put_str("acc "); put_hex64(acc); put_char('\n');
    put_str("y "); put_hex64((u64)y); put_char('\n');
    /* The exit status carries the low seven bits of acc. */
    return (int)(acc & 0x7F);
}
