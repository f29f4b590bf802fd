/* Loads and stores: bytes, halfwords, signed loads, doublewords, every addressing mode with and
 * without writeback, block transfers in all four modes, SWP and SWPB, and struct copies. */
#include "diff.h"

static u8 bytes[64];
/* 8-byte alignment puts the LDRD and STRD addresses, words[8] plus 8 or 16, on doubleword
   boundaries. */
static u32 words[32] __attribute__((aligned(8)));

/* p starts at base and comes back with any writeback. *wb is its final distance from words in
   bytes, which is 32 when base is words[8] and nothing is written back. r4 to r6 are scratch
   registers for the doubleword and block transfers. */
#define AM(name, insn)                                                                     \
    static u32 name(u32* base, u32 off, u32* wb) {                                         \
        u32 r = 0, p = (u32)base;                                                          \
        __asm__ volatile(insn : [r] "+&r"(r), [p] "+&r"(p) : [o] "r"(off) : "r4", "r5", "r6", "memory"); \
        *wb = p - (u32)words;                                                              \
        return r;                                                                          \
    }

/* With base words[8] and off 8 from main: ld_pre reads words[10] with wb 32, and ld_reg_sh reads p
   + 32, which is words[16]. ld_reg_neg_wb moves p to words[4], giving wb 16. ld_reg_post reads
   words[8] and adds 8 asr 1 = 4, giving wb 36. ld_rrx clears C, so 8 rrx is 4 and it reads
   words[9]; ld_ror's 8 ror 31 is 16, so it reads words[12]. */
AM(ld_pre, "ldr %[r], [%[p], #8]")
AM(ld_pre_wb, "ldr %[r], [%[p], #-4]!")
AM(ld_post, "ldr %[r], [%[p]], #12")
AM(ld_reg, "ldr %[r], [%[p], %[o]]")
AM(ld_reg_sh, "ldr %[r], [%[p], %[o], lsl #2]")
AM(ld_reg_neg_wb, "ldr %[r], [%[p], -%[o], lsl #1]!")
AM(ld_reg_post, "ldr %[r], [%[p]], %[o], asr #1")
AM(ldb_pre, "ldrb %[r], [%[p], #5]")
AM(ldb_reg_post, "ldrb %[r], [%[p]], -%[o]")
AM(ldh_imm, "ldrh %[r], [%[p], #6]")
AM(ldh_reg_wb, "ldrh %[r], [%[p], %[o]]!")
AM(ldsh_post, "ldrsh %[r], [%[p]], #-2")
AM(ldsb_reg, "ldrsb %[r], [%[p], -%[o]]")
AM(ld_rrx, "msr cpsr_f, #0\n\tldr %[r], [%[p], %[o], rrx]")
AM(ld_ror, "ldr %[r], [%[p], %[o], ror #31]")
AM(st_pre_wb, "str %[o], [%[p], #16]!\n\tldr %[r], [%[p]]")
AM(st_post, "str %[o], [%[p]], #-8\n\tldr %[r], [%[p], #8]")
AM(stb_reg, "strb %[o], [%[p], %[o]]\n\tldr %[r], [%[p], #0]")
AM(sth_post, "strh %[o], [%[p]], #4\n\tldr %[r], [%[p], #-4]")
AM(ldrd_pre, "ldrd r4, r5, [%[p], #8]\n\teor %[r], r4, r5, ror #3")
AM(strd_post_wb, "mov r4, %[o]\n\tmvn r5, %[o]\n\tstrd r4, r5, [%[p]], #16\n\tldr %[r], [%[p], #-12]")
AM(ldm_ia, "ldmia %[p]!, {r4, r5, r6}\n\tadd %[r], r4, r5\n\tadd %[r], %[r], r6")
AM(ldm_ib, "ldmib %[p], {r4, r5}\n\tsub %[r], r4, r5")
AM(ldm_da, "ldmda %[p]!, {r4, r5}\n\tsub %[r], r5, r4")
AM(ldm_db, "ldmdb %[p], {r4, r5, r6}\n\teor %[r], r4, r6")
AM(stm_ia, "mov r4, #1\n\tmov r5, #2\n\tstmia %[p]!, {r4, r5}\n\tldr %[r], [%[p], #-4]")
AM(stm_ib, "mov r4, #3\n\tmov r5, #4\n\tstmib %[p], {r4, r5}\n\tldr %[r], [%[p], #4]")
AM(stm_da, "mov r4, #5\n\tmov r5, #6\n\tstmda %[p]!, {r4, r5}\n\tldr %[r], [%[p], #4]")
AM(stm_db, "mov r4, #7\n\tmov r5, %[o]\n\tstmdb %[p]!, {r4, r5}\n\tldr %[r], [%[p], #4]")
AM(stm_base, "stmia %[p], {%[p], %[o]}\n\tldr %[r], [%[p]]\n\tsub %[r], %[r], %[p]")
AM(swp_w, "swp %[r], %[o], [%[p]]")
AM(swp_b, "swpb %[r], %[o], [%[p]]")
AM(swp_same, "mov %[r], %[o]\n\tswp %[r], %[r], [%[p]]")

#undef AM
typedef u32 (*am_fn)(u32*, u32, u32*);
static const struct { const char* name; am_fn fn; } kModes[] = {
    {"ld_pre", ld_pre}, {"ld_pre_wb", ld_pre_wb}, {"ld_post", ld_post}, {"ld_reg", ld_reg},
    {"ld_reg_sh", ld_reg_sh}, {"ld_reg_neg_wb", ld_reg_neg_wb}, {"ld_reg_post", ld_reg_post},
    {"ldb_pre", ldb_pre}, {"ldb_reg_post", ldb_reg_post}, {"ldh_imm", ldh_imm},
    {"ldh_reg_wb", ldh_reg_wb}, {"ldsh_post", ldsh_post}, {"ldsb_reg", ldsb_reg},
    {"ld_rrx", ld_rrx}, {"ld_ror", ld_ror}, {"st_pre_wb", st_pre_wb}, {"st_post", st_post}, {"stb_reg", stb_reg},
    {"sth_post", sth_post}, {"ldrd_pre", ldrd_pre}, {"strd_post_wb", strd_post_wb},
    {"ldm_ia", ldm_ia}, {"ldm_ib", ldm_ib}, {"ldm_da", ldm_da}, {"ldm_db", ldm_db},
    {"stm_ia", stm_ia}, {"stm_ib", stm_ib}, {"stm_da", stm_da}, {"stm_db", stm_db},
    {"stm_base", stm_base}, {"swp_w", swp_w}, {"swp_b", swp_b}, {"swp_same", swp_same},
};

/* Has fields of every width. The u64 gives the struct 8-byte alignment under the ARM EABI, so it
   holds padding. */
struct Rec { u32 a; u16 b; s8 c; s16 d; u64 e; u8 name[11]; };

static u32 checksum(void) {
    /* FNV-1a runs over words and then bytes, so stores into either array show up in the value. */
    u32 h = 2166136261u;
    for (unsigned i = 0; i < sizeof words; ++i) h = (h ^ ((u8*)words)[i]) * 16777619u;
    for (unsigned i = 0; i < sizeof bytes; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

int main(void) {
    for (unsigned m = 0; m < sizeof kModes / sizeof kModes[0]; ++m) {
        /* Each mode starts from the same contents; for example, words[10] = 0x80000000 + 10 *
           0x01030507 = 0x8A1E3246. */
        for (u32 i = 0; i < 32; ++i) words[i] = 0x80000000u + i * 0x01030507u;
        /* opaque(8) puts the offset in a register rather than letting it fold into an immediate. */
        u32 wb, r = kModes[m].fn(&words[8], opaque(8), &wb);
        u32 v[3] = {r, wb, checksum()};
        line(kModes[m].name, 3, v);
    }
    /* Compiler-made transfers of every width and signedness. */
    for (int i = 0; i < 64; ++i) bytes[i] = (u8)(i * 37 + 11);
    s32 acc = 0;
    const s8* sb = (const s8*)bytes;
    const s16* sh = (const s16*)bytes;
    const u16* uh = (const u16*)bytes;
    /* Reads even bytes as signed, halfwords as signed, and halfwords backward as unsigned. Byte 4,
       for example, is 4 * 37 + 11 = 159, which as an s8 is -97. */
    for (int i = 0; i < 32; ++i) acc = acc * 7 + sb[i * 2] + sh[i] - uh[31 - i];
    put_str("acc "); put_dec(acc); put_char('\n');
    struct Rec recs[4];
    for (int i = 0; i < 4; ++i) {
        recs[i].a = 0xDEAD0000u + i; recs[i].b = (u16)(0xFFF0 + i); recs[i].c = (s8)(-i);
        recs[i].d = (s16)(-1000 * i); recs[i].e = 0x1122334455667788ull * (u64)(i + 1);
        for (int k = 0; k < 11; ++k) recs[i].name[k] = (u8)('a' + i + k);
    }
    /* The index is known only at run time, so the struct assignment copies when the program runs
       and may go through the memcpy in diff.h. */
    struct Rec copy = recs[opaque(2)];
    recs[0] = copy;
    u64 h = 0;
    for (int i = 0; i < 4; ++i)
        h = h * 1000003u + recs[i].a + recs[i].b + (u32)recs[i].c + (u32)recs[i].d + recs[i].e + recs[i].name[i * 2];
    put_str("recs "); put_hex64(h); put_char('\n');
    return 0;
}
