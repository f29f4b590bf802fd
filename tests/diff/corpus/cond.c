/* Conditional execution: every condition code under all sixteen N Z C V combinations, as
 * conditional moves, conditional branches and conditional stores. */
#include "diff.h"

/* Returns 1 when the condition passes under the preset flags and 0 when it fails. msr cpsr_f
   writes bits 31 to 24, so Q is cleared along with NZCV. */
#define COND(name, cc)                                                                      \
    static u32 name(u32 flags) {                                                           \
        u32 r = 0;                                                                         \
        __asm__ volatile("msr cpsr_f, %[f]\n\tmov%?" cc " %[r], #1" : [r] "+r"(r) : [f] "r"(flags) : "cc"); \
        return r;                                                                          \
    }
/* Returns 0 when the branch is taken over the mov and 2 when it falls through. */
#define BR(name, cc)                                                                        \
    static u32 name(u32 flags) {                                                           \
        u32 r;                                                                             \
        __asm__ volatile("msr cpsr_f, %[f]\n\tmov %[r], #0\n\tb" cc " 1f\n\tmov %[r], #2\n1:" \
                         : [r] "=&r"(r) : [f] "r"(flags) : "cc");                          \
        return r;                                                                          \
    }

COND(c_eq, "eq") COND(c_ne, "ne") COND(c_cs, "cs") COND(c_cc, "cc") COND(c_mi, "mi")
COND(c_pl, "pl") COND(c_vs, "vs") COND(c_vc, "vc") COND(c_hi, "hi") COND(c_ls, "ls")
COND(c_ge, "ge") COND(c_lt, "lt") COND(c_gt, "gt") COND(c_le, "le") COND(c_al, "al")
BR(b_eq, "eq") BR(b_ne, "ne") BR(b_cs, "cs") BR(b_cc, "cc") BR(b_mi, "mi")
BR(b_pl, "pl") BR(b_vs, "vs") BR(b_vc, "vc") BR(b_hi, "hi") BR(b_ls, "ls")
BR(b_ge, "ge") BR(b_lt, "lt") BR(b_gt, "gt") BR(b_le, "le")

static u32 (*const kConds[])(u32) = {c_eq, c_ne, c_cs, c_cc, c_mi, c_pl, c_vs, c_vc, c_hi,
                                     c_ls, c_ge, c_lt, c_gt, c_le, c_al};
/* There is no always branch, so this table has 14 entries against the 15 of kConds. */
static u32 (*const kBranches[])(u32) = {b_eq, b_ne, b_cs, b_cc, b_mi, b_pl, b_vs,
                                        b_vc, b_hi, b_ls, b_ge, b_lt, b_gt, b_le};

/* Conditional store and conditional load after a compare. */
static u32 cond_mem(u32 a, u32 b) {
    u32 slot = 7, r;
    /* hi and ls are complements, so exactly one of ldrls and movhi writes r. The store goes
       through a pointer, hence the memory clobber. */
    __asm__ volatile("cmp %[a], %[b]\n\tstrhi %[a], [%[p]]\n\tldrls %[r], [%[p]]\n\tmovhi %[r], #9"
                     : [r] "=&r"(r) : [a] "r"(a), [b] "r"(b), [p] "r"(&slot) : "cc", "memory");
    /* When a > b unsigned, a is stored and r is 9; otherwise slot stays 7 and is loaded. For
       example, a = 5, b = 1 gives 9005; a = 0, b = 5 gives 7007; and a = 0xFFFFFFFF, b = 0 wraps
       to 8999. */
    return r * 1000 + slot;
}

int main(void) {
    for (u32 f = 0; f < 16; ++f) {
        /* f = 6, for example, gives 0x60000000, with Z and C set. */
        u32 flags = f << 28, bits = 0;
        /* Bit i records condition i, and bits 16 up record the branches, set when taken. A
           consistent run therefore has bits 0 to 13 matching bits 16 to 29, with bit 14, al,
           always set. */
        for (unsigned i = 0; i < 15; ++i) bits |= kConds[i](flags) << i;
        for (unsigned i = 0; i < 14; ++i) bits |= (kBranches[i](flags) == 0) << (16 + i);
        u32 v[2] = {flags, bits};
        line("nzcv", 2, v);
    }
    const u32 vals[] = {0, 1, 5, 0x80000000u, 0xFFFFFFFFu};
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned j = 0; j < 5; ++j) {
            u32 v[1] = {cond_mem(vals[i], vals[j])};
            line("mem", 1, v);
        }
    /* Compiler-made conditionals. */
    s32 acc = 0;
    for (s32 i = -20; i < 20; ++i) {
        if (i > 3 && i < 9) acc += i;
        else if (i & 1) acc -= i * 3;
        else acc ^= i;
        acc = acc < 0 ? -acc : acc;
    }
    put_str("acc "); put_dec(acc); put_char('\n');
    return 0;
}
