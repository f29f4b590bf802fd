// The text of the ARM translators: data processing and its shifter forms, multiplies, DSP,
// status registers, coprocessor, loads and stores, block transfers, the return idioms and the
// untranslatable words with their reasons.
#include "program.h"
#include "support.h"
#include "translator.h"

using namespace recomp;

namespace {

constexpr uint32_t kBase = 0x02000000;

// An ARM function [base, base + 0x200) and a Thumb function at base + 0x200; literal words at
// base + 0x104 (a constant) and base + 0x10C (a Thumb code address).
Program make_program() {
    Program p;
    Module m;
    m.name = "main";
    m.base = kBase;
    m.image.assign(0x400, 0);
    auto put = [&m](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) m.image[off + i] = uint8_t(v >> (8 * i));
    };
    put(0x104, 0x02123458u);
    put(0x10C, 0x02000201u);
    m.functions.push_back({kBase, 0x200, false, "first", "", false, kBase + 0x200});
    m.functions.push_back({kBase + 0x200, 0x40, true, "second", "", false, kBase + 0x240});
    p.modules.push_back(std::move(m));
    return p;
}

struct ArmTest : ::testing::Test {
    Program program = make_program();
    Stats stats;
    Translator t{program, program.modules[0], program.modules[0].functions[0], stats};

    std::string at(uint32_t addr, uint32_t w) {
        put(addr, w);  // the manual-call test reads the word from the image
        t.cur = addr;
        return t.arm(addr, w);
    }
    void put(uint32_t addr, uint32_t w) {
        for (int i = 0; i < 4; ++i) program.modules[0].image[addr - kBase + i] = uint8_t(w >> (8 * i));
    }
};

struct Case {
    uint32_t w;
    const char* text;
};

constexpr uint32_t kAt = kBase + 0x100;

TEST_F(ArmTest, DataProcessingForms) {
    const Case cases[] = {
        {0xE2910001, "{ uint32_t op2 = 0x00000001u; uint32_t res = add_flags(c, c.r[1], op2); c.r[0] = res; }"},
        {0xE1B00181, "{ uint32_t op2 = (c.r[1] << 3); uint32_t sc = ((c.r[1] >> 29) & 1); uint32_t res = op2; set_nz(c, res); c.c = sc; c.r[0] = res; }"},
        {0xE352000A, "{ uint32_t op2 = 0x0000000Au; uint32_t res = sub_flags(c, c.r[2], op2); (void)res; }"},
        {0xE28F0010, "{ uint32_t op2 = 0x00000010u; uint32_t res = 0x02000108u + op2; c.r[0] = res; }"},
        {0x01A0F00E, "if (c.z) KILN_RETURN(c.r[14] & ~3u);"},
        {0xE1A0F003, "{ uint32_t op2 = c.r[3]; uint32_t res = op2; KILN_JUMP(res & ~3u); }"},
        {0xE25EF004, "{ uint32_t op2 = 0x00000004u; uint32_t res = sub_flags(c, c.r[14], op2); c.r[15] = res; exception_return(c); KILN_RETURN(c.r[15]); }"},
        // logical with S: rotated immediate gives its bit 31 as carry, unrotated none, LSL #0 none
        {0xE21102FF, "{ uint32_t op2 = 0xF000000Fu; uint32_t sc = 1u; uint32_t res = c.r[1] & op2; set_nz(c, res); c.c = sc; c.r[0] = res; }"},
        {0xE3B00080, "{ uint32_t op2 = 0x00000080u; uint32_t res = op2; set_nz(c, res); c.r[0] = res; }"},
        {0xE1B00001, "{ uint32_t op2 = c.r[1]; uint32_t res = op2; set_nz(c, res); c.r[0] = res; }"},
        // LSR #32, ASR #32, RRX
        {0xE1B00021, "{ uint32_t op2 = 0u; uint32_t sc = (c.r[1] >> 31); uint32_t res = op2; set_nz(c, res); c.c = sc; c.r[0] = res; }"},
        {0xE1A00041, "{ uint32_t op2 = uint32_t(int32_t(c.r[1]) >> 31); uint32_t res = op2; c.r[0] = res; }"},
        {0xE1B00061, "{ uint32_t op2 = ((c.c << 31) | (c.r[1] >> 1)); uint32_t sc = (c.r[1] & 1); uint32_t res = op2; set_nz(c, res); c.c = sc; c.r[0] = res; }"},
        // register shifted by register: _c form with S, plain without; PC reads address + 12
        {0xE1110312, "{ uint32_t op2 = lsl_reg_c(c, c.r[2], c.r[3]); uint32_t res = c.r[1] & op2; set_nz(c, res); (void)res; }"},
        {0xE08F0312, "{ uint32_t op2 = lsl_reg(c.r[2], c.r[3]); uint32_t res = 0x0200010Cu + op2; c.r[0] = res; }"},
        // carry-using opcodes without S
        {0xE0A10802, "{ uint32_t op2 = (c.r[2] << 16); uint32_t res = c.r[1] + op2 + c.c; c.r[0] = res; }"},
        {0xE0E10002, "{ uint32_t op2 = c.r[2]; uint32_t res = op2 - c.r[1] - (c.c ^ 1); c.r[0] = res; }"},
        // a test opcode without S is the miscellaneous space, never data processing
        {0xE1210000, "unhandled(c, 0x02000100u, \"arm undefined (miscellaneous)\");"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    EXPECT_EQ(stats.adr_targets.count({"main", kBase + 0x118}), 1u);
}

TEST_F(ArmTest, PcRelativeAddressesAreRecordedOnlyInsideTheFunction) {
    at(kAt, 0xE28F0C02);  // ADD R0, PC, #0x200: the function's end, not inside
    at(kAt, 0xE24F0008);  // SUB R0, PC, #8: the instruction itself
    at(kAt, 0xE28FF010);  // ADD PC, PC, #16: Rd = 15
    at(kAt, 0xE29F0010);  // ADDS R0, PC, #16: S set
    EXPECT_EQ(stats.adr_targets, (std::set<std::pair<std::string, uint32_t>>{{"main", kAt}}));
}

TEST_F(ArmTest, MultipliesDspStatusAndCoprocessor) {
    const Case cases[] = {
        {0xE0303291, "{ uint32_t res = c.r[1] * c.r[2] + c.r[3]; c.r[0] = res; set_nz(c, res); }"},
        {0xE0910392, "{ uint64_t p = uint64_t(c.r[2]) * c.r[3]; c.r[0] = uint32_t(p); c.r[1] = uint32_t(p >> 32); c.n = uint32_t(p >> 63); c.z = p == 0; }"},
        {0xE0E10392, "{ uint64_t p = uint64_t(int64_t(int32_t(c.r[2])) * int32_t(c.r[3])) + ((uint64_t(c.r[1]) << 32) | c.r[0]); c.r[0] = uint32_t(p); c.r[1] = uint32_t(p >> 32); }"},
        {0xE1420051, "c.r[0] = qadd(c, c.r[1], qadd(c, c.r[2], c.r[2]));"},
        {0xE1620051, "c.r[0] = qsub(c, c.r[1], qadd(c, c.r[2], c.r[2]));"},
        {0xE1203281, "{ int64_t s = ((int64_t(int32_t(c.r[1])) * int32_t(int16_t(c.r[2]))) >> 16) + int32_t(c.r[3]); if (s != int32_t(s)) c.q = 1; c.r[0] = uint32_t(s); }"},
        {0xE12002E1, "c.r[0] = uint32_t(int32_t((int64_t(int32_t(c.r[1])) * int32_t(int16_t(c.r[2] >> 16))) >> 16));"},
        {0xE14103C2, "{ uint64_t acc = ((uint64_t(c.r[1]) << 32) | c.r[0]) + uint64_t(int64_t(int32_t(int16_t(c.r[2])) * int32_t(int16_t(c.r[3] >> 16)))); c.r[0] = uint32_t(acc); c.r[1] = uint32_t(acc >> 32); }"},
        {0xE16002A1, "c.r[0] = uint32_t(int32_t(int16_t(c.r[1] >> 16)) * int32_t(int16_t(c.r[2])));"},
        {0xE16F0F11, "c.r[0] = clz32(c.r[1]);"},
        {0xE1013092, "{ uint32_t a = c.r[1]; uint32_t v = ldr32(a); wr32(a, c.r[2]); c.r[3] = v; }"},
        {0xE1413092, "{ uint32_t a = c.r[1]; uint32_t v = rd8(a); wr8(a, uint8_t(c.r[2])); c.r[3] = v; }"},
        {0xE10F0000, "c.r[0] = cpsr_read(c);"},
        {0xE14F0000, "c.r[0] = spsr_read(c);"},
        {0xE321F01F, "cpsr_write(c, 0x0000001Fu, 0x000000FFu);"},
        {0xE120F001, "cpsr_write(c, c.r[1], 0x00000000u);"},
        {0xE168F001, "spsr_write(c, c.r[1], 0xFF000000u);"},
        {0xEF0B0000, "swi(c, 11);"},
        {0xEE111F10, "c.r[1] = mrc(c, 15, 0, 1, 0, 0);"},
        {0xEE01FF10, "mcr(c, 15, 0, 0x0200010Cu, 1, 0, 0);"},
        {0xEE11FF10, "unhandled(c, 0x02000100u, \"arm mrc to pc\");"},
        {0xEE010F00, "unhandled(c, 0x02000100u, \"arm cdp\");"},
        {0xED910100, "unhandled(c, 0x02000100u, \"arm coprocessor load/store\");"},
        {0xF5D1F000, "/* pld */"},
        {0xF1010000, "unhandled(c, 0x02000100u, \"arm unconditional encoding\");"},
        {0x012FFF1E, "if (c.z) { KILN_RETURN(c.r[14]); }"},
        {0xE12FFF3E, "{ uint32_t t = c.r[14]; c.r[14] = 0x02000104u; KILN_CALL_INDIRECT(t); }"},
        {0xE12FFF13, "{ KILN_JUMP(c.r[3]); }"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    EXPECT_EQ(stats.reasons["arm mrc to pc"], 1u);
    EXPECT_EQ(stats.unhandled, 4u);
}

// The miscellaneous space (bits 27-23 00010, bit 20 clear) holds no data processing: TST, TEQ,
// CMP and CMN exist there only with S set. BKPT and the words no translator claims are
// unhandled and counted; the same opcodes with S set are still the tests.
TEST_F(ArmTest, BreakpointsAndTheRestOfTheMiscellaneousSpace) {
    const Case cases[] = {
        {0xE1200172, "unhandled(c, 0x02000100u, \"arm bkpt\");"},                     // bkpt #0x12
        {0xE1200070, "unhandled(c, 0x02000100u, \"arm bkpt\");"},                     // bkpt #0
        {0xE12FFF20, "unhandled(c, 0x02000100u, \"arm undefined (miscellaneous)\");"},  // BXJ r0
        {0xE1600070, "unhandled(c, 0x02000100u, \"arm undefined (miscellaneous)\");"},
        {0xE1400062, "unhandled(c, 0x02000100u, \"arm undefined (miscellaneous)\");"},
        {0x01000000, "if (c.z) unhandled(c, 0x02000100u, \"arm undefined (miscellaneous)\");"},
        {0xE1300172, "{ uint32_t op2 = ror_reg_c(c, c.r[2], c.r[1]); uint32_t res = c.r[0] ^ op2; set_nz(c, res); (void)res; }"},
        {0xE3300001, "{ uint32_t op2 = 0x00000001u; uint32_t res = c.r[0] ^ op2; set_nz(c, res); (void)res; }"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    EXPECT_EQ(stats.reasons["arm bkpt"], 2u);
    EXPECT_EQ(stats.reasons["arm undefined (miscellaneous)"], 4u);
    EXPECT_EQ(stats.unhandled, 6u);
}

// Its immediate twin (bits 27-23 00110, bits 21-20 00; MOVW and MOVT on later cores) is
// undefined on ARMv5TE: unhandled, never a test without S. MSR with an immediate (bits 21-20
// 10) and the tests with S beside it are unchanged.
TEST_F(ArmTest, UndefinedImmediateWords) {
    const Case cases[] = {
        {0xE3000000, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE3400000, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE3001234, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0x134FFFFF, "if (!c.z) unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE328F20F, "cpsr_write(c, 0xF0000000u, 0xFF000000u);"},
        {0xE3500000, "{ uint32_t op2 = 0x00000000u; uint32_t res = sub_flags(c, c.r[0], op2); (void)res; }"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    EXPECT_EQ(stats.reasons["arm undefined (immediate)"], 4u);
    EXPECT_EQ(stats.unhandled, 4u);
}

// MSR with an immediate needs bits 15-12 all set; any other value there is undefined, not the
// TEQ or CMN without S it would read as. The rest of that space stays as it was.
TEST_F(ArmTest, MsrImmediatesWithoutTheirShouldBeOneBits) {
    const Case cases[] = {
        {0xE3200000, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE3210000, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE3600000, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE328E20F, "unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},   // bits 15-12 1110
        {0x1361701F, "if (!c.z) unhandled(c, 0x02000100u, \"arm undefined (immediate)\");"},
        {0xE320F000, "cpsr_write(c, 0x00000000u, 0x00000000u);"},
        {0xE321F01F, "cpsr_write(c, 0x0000001Fu, 0x000000FFu);"},
        {0xE369F010, "spsr_write(c, 0x00000010u, 0xFF0000FFu);"},
        {0xE3300000, "{ uint32_t op2 = 0x00000000u; uint32_t res = c.r[0] ^ op2; set_nz(c, res); (void)res; }"},  // TEQS
        {0xE3710000, "{ uint32_t op2 = 0x00000000u; uint32_t res = add_flags(c, c.r[1], op2); (void)res; }"},      // CMNS
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    EXPECT_EQ(stats.reasons["arm undefined (immediate)"], 5u);
    EXPECT_EQ(stats.unhandled, 5u);
}

TEST_F(ArmTest, SingleTransfers) {
    const Case cases[] = {
        {0xE5B10004, "{ uint32_t base = c.r[1]; uint32_t off = 0x00000004u; uint32_t a = base + off; uint32_t v = ldr32(a); c.r[1] = a; c.r[0] = v; }"},
        {0xE4C32001, "{ uint32_t base = c.r[3]; uint32_t off = 0x00000001u; uint32_t a = base; uint32_t v = c.r[2]; wr8(a, uint8_t(v)); c.r[3] = base + off; }"},
        {0xE49DF004, "{ uint32_t base = c.r[13]; uint32_t off = 0x00000004u; uint32_t a = base; uint32_t v = ldr32(a); c.r[13] = base + off; KILN_RETURN(v); }"},
        {0xE59DF004, "{ uint32_t base = c.r[13]; uint32_t off = 0x00000004u; uint32_t a = base + off; uint32_t v = ldr32(a); KILN_JUMP(v); }"},
        {0xE58DF000, "{ uint32_t base = c.r[13]; uint32_t off = 0x00000000u; uint32_t a = base + off; uint32_t v = 0x0200010Cu; wr32(a, v); }"},
        {0xE7310102, "{ uint32_t base = c.r[1]; uint32_t off = (c.r[2] << 2); uint32_t a = base - off; uint32_t v = ldr32(a); c.r[1] = a; c.r[0] = v; }"},
        {0xE7910312, "unhandled(c, 0x02000100u, \"arm undefined (ldr/str reg shift)\");"},
        // literal pool: baked when aligned inside the image, else a run-time read
        {0xE51F0004, "c.r[0] = 0x02123458u;"},
        {0xE59F0002, "{ uint32_t base = 0x02000108u; uint32_t off = 0x00000002u; uint32_t a = base + off; uint32_t v = ldr32(a); c.r[0] = v; }"},
        {0xE5DF0008, "{ uint32_t base = 0x02000108u; uint32_t off = 0x00000008u; uint32_t a = base + off; uint32_t v = rd8(a); c.r[0] = v; }"},
        {0xE5BF0008, "{ uint32_t base = 0x02000108u; uint32_t off = 0x00000008u; uint32_t a = base + off; uint32_t v = ldr32(a); c.r[0] = v; }"},
        {0xE59FF004, "KILN_TAIL(fn_main_02000200);"},
        // halfword, signed and doubleword
        {0xE13100D2, "{ uint32_t base = c.r[1]; uint32_t off = c.r[2]; uint32_t a = base - off; uint32_t v = uint32_t(int32_t(int8_t(rd8(a)))); c.r[1] = a; c.r[0] = v; }"},
        {0xE04100B6, "{ uint32_t base = c.r[1]; uint32_t off = 0x00000006u; uint32_t a = base; wr16(a, uint16_t(c.r[0])); c.r[1] = base - off; }"},
        {0xE1D100F2, "{ uint32_t base = c.r[1]; uint32_t off = 0x00000002u; uint32_t a = base + off; uint32_t v = uint32_t(int32_t(int16_t(rd16(a)))); c.r[0] = v; }"},
        {0xE0C020D8, "{ uint32_t base = c.r[0]; uint32_t off = 0x00000008u; uint32_t a = base; uint32_t v0 = rd32(a), v1 = rd32(a + 4); c.r[0] = base + off; c.r[2] = v0; c.r[3] = v1; }"},
        {0xE1C040F0, "{ uint32_t base = c.r[0]; uint32_t off = 0x00000000u; uint32_t a = base + off; wr32(a, c.r[4]); wr32(a + 4, c.r[5]); }"},
        {0xE1D0F0B0, "unhandled(c, 0x02000100u, \"arm halfword transfer with pc\");"},
        {0xE1C0F0B0, "unhandled(c, 0x02000100u, \"arm halfword transfer with pc\");"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
}

TEST_F(ArmTest, BlockTransfersAndReturns) {
    const Case cases[] = {
        {0xE92D4010, "{ uint32_t base = c.r[13]; uint32_t a = base - 8; wr32(a, c.r[4]); a += 4; wr32(a, c.r[14]); a += 4; c.r[13] = base - 8; }"},
        {0xE8BD8010, "{ uint32_t base = c.r[13]; uint32_t a = base; c.r[13] = base + 8; c.r[4] = rd32(a); a += 4; uint32_t pc = rd32(a); a += 4; KILN_RETURN(pc); }"},
        {0xE8900006, "{ uint32_t base = c.r[0]; uint32_t a = base; c.r[1] = rd32(a); a += 4; c.r[2] = rd32(a); a += 4; }"},
        {0xE8100002, "{ uint32_t base = c.r[0]; uint32_t a = base - 0; c.r[1] = rd32(a); a += 4; }"},
        {0xE9A00006, "{ uint32_t base = c.r[0]; uint32_t a = base + 4; wr32(a, c.r[1]); a += 4; wr32(a, c.r[2]); a += 4; c.r[0] = base + 8; }"},
        {0xE89B8010, "{ uint32_t base = c.r[11]; uint32_t a = base; c.r[4] = rd32(a); a += 4; uint32_t pc = rd32(a); a += 4; KILN_RETURN(pc); }"},
        {0xE89C8010, "{ uint32_t base = c.r[12]; uint32_t a = base; c.r[4] = rd32(a); a += 4; uint32_t pc = rd32(a); a += 4; KILN_JUMP(pc); }"},
        {0xE8FD8000, "{ uint32_t base = c.r[13]; uint32_t a = base; c.r[13] = base + 4; uint32_t pc = rd32(a); a += 4; c.r[15] = pc; exception_return(c); KILN_RETURN(c.r[15]); }"},
        {0xE8BD8000, "{ uint32_t base = c.r[13]; uint32_t a = base; c.r[13] = base + 4; uint32_t pc = rd32(a); a += 4; KILN_RETURN(pc); }"},
        {0xE8808000, "{ uint32_t base = c.r[0]; uint32_t a = base; wr32(a, 0x0200010Cu); a += 4; }"},
        {0xE8900000, "unhandled(c, 0x02000100u, \"arm ldm/stm with empty list\");"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(kAt, k.w), k.text) << std::hex << k.w;
    t.saves_lr = false;  // a lone pop of the PC in a function that never saved LR is a jump
    EXPECT_EQ(at(kAt, 0xE8BD8000), "{ uint32_t base = c.r[13]; uint32_t a = base; c.r[13] = base + 4; uint32_t pc = rd32(a); a += 4; KILN_JUMP(pc); }");
}

// A jump right after LR was set by hand to code of this function is a call that goes on where
// LR points; LR set outside the function leaves the jump a jump.
TEST_F(ArmTest, CallsWithAHandSetReturnAddress) {
    struct Call {
        uint32_t setter, jump;
        const char* text;
    };
    put(kAt + 0x10, kBase + 0x108);  // a literal naming code of this function
    const Call cases[] = {
        {0xE28FE004, 0xE12FFF13, "{ KILN_CALL_INDIRECT(c.r[3]); goto L_02000108; }"},  // adr lr, 1f; bx r3
        {0xE1A0E00F, 0xE592F004, "{ uint32_t base = c.r[2]; uint32_t off = 0x00000004u; uint32_t a = base + off; uint32_t v = ldr32(a); KILN_CALL_INDIRECT(v); }"},
        {0xE28FE004, 0xE592F004, "{ uint32_t base = c.r[2]; uint32_t off = 0x00000004u; uint32_t a = base + off; uint32_t v = ldr32(a); KILN_CALL_INDIRECT(v); goto L_02000108; }"},
        {0xE28FE004, 0xE1A0F003, "{ KILN_CALL_INDIRECT(c.r[3]); goto L_02000108; }"},  // mov pc, r3
        {0xE24FE008, 0xEAFFFFBE, "{ { c.r[14] = 0x020000FCu; KILN_CALL(fn_main_02000000); } { if (--c.budget < 0) poll(c); goto L_020000fc; } }"},  // sub lr, pc, #8; b first
        {0xE59FE00C, 0xE51FF004, "{ { c.r[14] = 0x02000108u; KILN_CALL_INDIRECT(0x02123458u); } goto L_02000108; }"},  // ldr lr, =; ldr pc, =
        {0x11A0E00F, 0x1592F004, "if (!c.z) { uint32_t base = c.r[2]; uint32_t off = 0x00000004u; uint32_t a = base + off; uint32_t v = ldr32(a); KILN_CALL_INDIRECT(v); }"},
        {0xE59FE000, 0xE12FFF13, "{ KILN_JUMP(c.r[3]); }"},            // LR = an address outside
        {0xE28FEC02, 0xE12FFF13, "{ KILN_JUMP(c.r[3]); }"},            // past the function's end
        {0xE28FE004, 0x012FFF13, "if (c.z) { KILN_JUMP(c.r[3]); }"},    // conditions differ
        {0xE28FE004, 0xEBFFFFBE, "{ c.r[14] = 0x02000104u; KILN_CALL(fn_main_02000000); }"},  // BL sets its own
    };
    for (uint32_t ret : {kAt - 4, kAt + 8}) {
        t.insns[ret] = 4;
        t.labels.insert(ret);
    }
    for (const Call& k : cases) {
        put(kAt - 4, k.setter);
        EXPECT_EQ(at(kAt, k.jump), k.text) << std::hex << k.setter << " " << k.jump;
    }
}

TEST_F(ArmTest, ManualCallsAndBxPc) {
    put(kAt - 4, 0xE1A0E00F);  // MOV LR, PC
    EXPECT_EQ(at(kAt, 0xE12FFF13), "{ KILN_CALL_INDIRECT(c.r[3]); }");
    EXPECT_EQ(at(kAt, 0xE1A0F002), "{ KILN_CALL_INDIRECT(c.r[2]); }");
    EXPECT_EQ(at(kAt, 0xE12FFF1E), "{ KILN_RETURN(c.r[14]); }");  // BX LR is never a call
    put(kAt - 4, 0x028FE000);                        // ADD LR, PC, #0 ... conditional
    EXPECT_EQ(at(kAt, 0xE12FFF13), "{ KILN_JUMP(c.r[3]); }");
    put(kAt - 4, 0xE28FE000);
    EXPECT_EQ(at(kAt, 0x012FFF13), "if (c.z) { KILN_JUMP(c.r[3]); }");
    // Both words under one condition: a call when taken (ARMv4T's "if (f) f();")
    put(kAt - 4, 0x11A0E00F);  // MOVNE LR, PC
    EXPECT_EQ(at(kAt, 0x112FFF10), "if (!c.z) { KILN_CALL_INDIRECT(c.r[0]); }");
    EXPECT_EQ(at(kAt, 0x11A0F003), "if (!c.z) { KILN_CALL_INDIRECT(c.r[3]); }");
    EXPECT_EQ(at(kAt, 0x012FFF10), "if (c.z) { KILN_JUMP(c.r[0]); }");  // EQ after NE
    put(kAt - 4, 0x128FE000);  // ADDNE LR, PC, #0
    EXPECT_EQ(at(kAt, 0x112FFF12), "if (!c.z) { KILN_CALL_INDIRECT(c.r[2]); }");
    put(kAt - 4, 0x11B0E00F);  // MOVSNE LR, PC sets flags: not the call shape
    EXPECT_EQ(at(kAt, 0x112FFF12), "if (!c.z) { KILN_JUMP(c.r[2]); }");
    // ARMv4T's return through a popped register: a pop or a one-word load from SP just before
    t.insns[kAt - 4] = 4;
    t.insns[kAt] = 4;
    put(kAt - 4, 0xE8BD0030);  // POP {R4, R5}
    EXPECT_EQ(at(kAt, 0xE12FFF15), "{ KILN_RETURN(c.r[5]); }");
    EXPECT_EQ(at(kAt, 0xE12FFF13), "{ KILN_JUMP(c.r[3]); }");
    put(kAt - 4, 0xE49D3004);  // LDR R3, [SP], #4
    EXPECT_EQ(at(kAt, 0xE12FFF13), "{ KILN_RETURN(c.r[3]); }");
    t.insns.clear();
    // BX PC goes on in ARM state at address + 8, a constant branch
    t.insns[kAt + 8] = 4;
    t.labels.insert(kAt + 8);
    EXPECT_EQ(at(kAt, 0xE12FFF1F), "{ goto L_02000108; }");
    t.insns.clear();
    t.labels.clear();
    EXPECT_EQ(at(kAt, 0xE12FFF1F), "{ { KILN_JUMP(0x02000108u); } }");
    EXPECT_EQ(stats.call_targets.count({"main", kAt + 8}), 1u);
}

TEST_F(ArmTest, BranchesAndCalls) {
    EXPECT_EQ(at(kAt, 0xFA000002), "{ c.r[14] = 0x02000104u; KILN_CALL_INDIRECT(0x02000111u); }");  // BLX imm, H clear
    EXPECT_EQ(at(kAt, 0xFB000002), "{ c.r[14] = 0x02000104u; KILN_CALL_INDIRECT(0x02000113u); }");  // H set: +2
    EXPECT_EQ(at(kAt, 0xEB000002), "{ c.r[14] = 0x02000104u; KILN_CALL_INDIRECT(0x02000110u); }");
    EXPECT_EQ(stats.call_targets.count({"main", kAt + 0x10}), 1u);
    EXPECT_EQ(at(kAt, 0xFA00003E), "{ c.r[14] = 0x02000104u; KILN_CALL(fn_main_02000200); }");
    EXPECT_EQ(at(kAt, 0x1A00003E), "if (!c.z) KILN_TAIL(fn_main_02000200);");  // tail call
}

TEST_F(ArmTest, JumpTablesBecomeSwitches) {
    for (uint32_t k = 0; k < 3; ++k) {
        t.insns[kAt + 8 + 4 * k] = 4;
        t.labels.insert(kAt + 8 + 4 * k);
    }
    t.insns[kBase] = 4;
    t.labels.insert(kBase);
    t.switches[kAt] = {kAt + 8, kAt + 12, kBase, kAt + 16};
    EXPECT_EQ(at(kAt, 0x908FF100),  // ADDLS PC, PC, R0, LSL #2
              "if ((!c.c || c.z)) { switch (c.r[0]) { case 0: goto L_02000108; case 1: goto L_0200010c; "
              "case 2: goto L_02000000; case 3: goto L_02000110; default: break; } }");
    EXPECT_EQ(at(kAt, 0x979FF101),  // LDRLS PC, [PC, R1, LSL #2]
              "if ((!c.c || c.z)) { switch (c.r[1]) { case 0: goto L_02000108; case 1: goto L_0200010c; "
              "case 2: goto L_02000000; case 3: goto L_02000110; default: break; } }");
}

TEST_F(ArmTest, EveryConditionWrapsTheStatement) {
    const char* tests[] = {"c.z", "!c.z", "c.c", "!c.c", "c.n", "!c.n", "c.v", "!c.v",
                           "(c.c && !c.z)", "(!c.c || c.z)", "(c.n == c.v)", "(c.n != c.v)",
                           "(!c.z && c.n == c.v)", "(c.z || c.n != c.v)"};
    for (uint32_t cond = 0; cond < 14; ++cond)
        EXPECT_EQ(at(kAt, cond << 28 | 0x016F0F11), std::string("if (") + tests[cond] + ") c.r[0] = clz32(c.r[1]);");
    EXPECT_EQ(at(kAt, 0xE16F0F11), "c.r[0] = clz32(c.r[1]);");
}

}  // namespace
