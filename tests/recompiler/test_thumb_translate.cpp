// The text of every Thumb format, the control-flow forms that go through the frame, and the
// untranslatable halfwords with their reasons.
#include "program.h"
#include "support.h"
#include "translator.h"

using namespace recomp;

namespace {

constexpr uint32_t kBase = 0x02000000;

// One module: a Thumb function [base, base + 0x100), a Thumb function at base + 0x200 and an
// ARM function at base + 0x300; a literal word at base + 0x1C.
Program make_program() {
    Program p;
    Module m;
    m.name = "main";
    m.base = kBase;
    m.image.assign(0x400, 0);
    const uint8_t lit[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    std::copy(lit, lit + 4, m.image.begin() + 0x1C);
    m.functions.push_back({kBase, 0x100, true, "first", "", false, kBase + 0x100});
    m.functions.push_back({kBase + 0x200, 0x40, true, "second", "", false, kBase + 0x240});
    m.functions.push_back({kBase + 0x300, 0x40, false, "third", "", false, kBase + 0x340});
    p.modules.push_back(std::move(m));
    return p;
}

struct ThumbTest : ::testing::Test {
    Program program = make_program();
    Stats stats;
    Translator t{program, program.modules[0], program.modules[0].functions[0], stats};

    std::string at(uint32_t addr, uint16_t h, uint16_t next = 0) {
        t.cur = addr;
        return t.thumb(addr, h, next);
    }
    // Makes addr an explored, labelled instruction of the function.
    void explored(uint32_t addr) {
        t.insns[addr] = 2;
        t.labels.insert(addr);
    }
};

struct Case {
    uint32_t addr;
    uint16_t h;
    const char* text;
};

TEST_F(ThumbTest, FormatsGiveTheirStatements) {
    const Case cases[] = {
        // shifts by an immediate, 0 meaning no shift (LSL) or 32 (LSR, ASR)
        {kBase, 0x0148, "{ c.c = (c.r[1] >> 27) & 1; uint32_t res = c.r[1] << 5; set_nz(c, res); c.r[0] = res; }"},
        {kBase, 0x0008, "{ uint32_t res = c.r[1]; set_nz(c, res); c.r[0] = res; }"},
        {kBase, 0x0808, "{ c.c = c.r[1] >> 31; uint32_t res = 0; set_nz(c, res); c.r[0] = res; }"},
        {kBase, 0x0FCA, "{ c.c = (c.r[1] >> 30) & 1; uint32_t res = c.r[1] >> 31; set_nz(c, res); c.r[2] = res; }"},
        {kBase, 0x1008, "{ c.c = c.r[1] >> 31; uint32_t res = uint32_t(int32_t(c.r[1]) >> 31); set_nz(c, res); c.r[0] = res; }"},
        {kBase, 0x1048, "{ c.c = (c.r[1] >> 0) & 1; uint32_t res = uint32_t(int32_t(c.r[1]) >> 1); set_nz(c, res); c.r[0] = res; }"},
        // three-operand add and subtract
        {kBase, 0x1CC8, "c.r[0] = add_flags(c, c.r[1], 0x00000003u);"},
        {kBase, 0x1A88, "c.r[0] = sub_flags(c, c.r[1], c.r[2]);"},
        {kBase, 0x1FFF, "c.r[7] = sub_flags(c, c.r[7], 0x00000007u);"},
        // eight-bit immediates
        {kBase, 0x2205, "{ c.r[2] = 0x00000005u; set_nz(c, 0x00000005u); }"},
        {kBase, 0x2000, "{ c.r[0] = 0x00000000u; set_nz(c, 0x00000000u); }"},
        {kBase, 0x2A07, "sub_flags(c, c.r[2], 0x00000007u);"},
        {kBase, 0x37FF, "c.r[7] = add_flags(c, c.r[7], 0x000000FFu);"},
        {kBase, 0x3A07, "c.r[2] = sub_flags(c, c.r[2], 0x00000007u);"},
        // register operations
        {kBase, 0x4008, "{ c.r[0] &= c.r[1]; set_nz(c, c.r[0]); }"},
        {kBase, 0x4051, "{ c.r[1] ^= c.r[2]; set_nz(c, c.r[1]); }"},
        {kBase, 0x4088, "{ c.r[0] = lsl_reg_c(c, c.r[0], c.r[1]); set_nz(c, c.r[0]); }"},
        {kBase, 0x40C8, "{ c.r[0] = lsr_reg_c(c, c.r[0], c.r[1]); set_nz(c, c.r[0]); }"},
        {kBase, 0x4108, "{ c.r[0] = asr_reg_c(c, c.r[0], c.r[1]); set_nz(c, c.r[0]); }"},
        {kBase, 0x4148, "c.r[0] = add_flags(c, c.r[0], c.r[1], c.c);"},
        {kBase, 0x4188, "c.r[0] = sub_flags(c, c.r[0], c.r[1], c.c);"},
        {kBase, 0x41C8, "{ c.r[0] = ror_reg_c(c, c.r[0], c.r[1]); set_nz(c, c.r[0]); }"},
        {kBase, 0x4208, "set_nz(c, c.r[0] & c.r[1]);"},
        {kBase, 0x4248, "c.r[0] = sub_flags(c, 0, c.r[1]);"},
        {kBase, 0x4288, "sub_flags(c, c.r[0], c.r[1]);"},
        {kBase, 0x42C8, "add_flags(c, c.r[0], c.r[1]);"},
        {kBase, 0x4308, "{ c.r[0] |= c.r[1]; set_nz(c, c.r[0]); }"},
        {kBase, 0x4348, "{ c.r[0] *= c.r[1]; set_nz(c, c.r[0]); }"},
        {kBase, 0x4388, "{ c.r[0] &= ~c.r[1]; set_nz(c, c.r[0]); }"},
        {kBase, 0x43C8, "{ c.r[0] = ~c.r[1]; set_nz(c, c.r[0]); }"},
        // high registers: the PC reads as address + 4
        {kBase, 0x4588, "sub_flags(c, c.r[8], c.r[1]);"},
        {kBase + 0x10, 0x45F8, "sub_flags(c, c.r[8], 0x02000014u);"},
        {kBase + 0x10, 0x46F8, "c.r[8] = 0x02000014u;"},
        {kBase, 0x4440, "c.r[0] += c.r[8];"},
        {kBase, 0x4770, "KILN_RETURN(c.r[14]);"},
        {kBase, 0x46F7, "KILN_RETURN(c.r[14] | 1u);"},
        {kBase + 0x10, 0x44F7, "{ uint32_t t = 0x02000014u + c.r[14]; KILN_JUMP(t | 1u); }"},
        {kBase, 0x4718, "{ KILN_JUMP(c.r[3]); }"},
        {kBase, 0x469F, "{ uint32_t t = c.r[3]; KILN_JUMP(t | 1u); }"},
        {kBase + 0x10, 0x4798, "{ uint32_t t = c.r[3]; c.r[14] = 0x02000013u; KILN_CALL_INDIRECT(t); }"},
        // PC-relative: word-aligned base; a literal in the image is baked, one past it read
        {kBase + 0x02, 0xA002, "c.r[0] = 0x0200000Cu;"},
        {kBase + 0x10, 0x4802, "c.r[0] = 0xCAFEBABEu;"},
        {kBase + 0x3F8, 0x4FFF, "c.r[7] = rd32(0x020007F8u);"},
        // register-offset transfers
        {kBase, 0x5088, "wr32(c.r[1] + c.r[2], c.r[0]);"},
        {kBase, 0x5288, "wr16(c.r[1] + c.r[2], uint16_t(c.r[0]));"},
        {kBase, 0x5488, "wr8(c.r[1] + c.r[2], uint8_t(c.r[0]));"},
        {kBase, 0x5688, "c.r[0] = uint32_t(int32_t(int8_t(rd8(c.r[1] + c.r[2]))));"},
        {kBase, 0x5888, "c.r[0] = ldr32(c.r[1] + c.r[2]);"},
        {kBase, 0x5A88, "c.r[0] = rd16(c.r[1] + c.r[2]);"},
        {kBase, 0x5C88, "c.r[0] = rd8(c.r[1] + c.r[2]);"},
        {kBase, 0x5E88, "c.r[0] = uint32_t(int32_t(int16_t(rd16(c.r[1] + c.r[2]))));"},
        // immediate-offset transfers
        {kBase, 0x6848, "c.r[0] = ldr32(c.r[1] + 0x00000004u);"},
        {kBase, 0x67C8, "wr32(c.r[1] + 0x0000007Cu, c.r[0]);"},
        {kBase, 0x7FC8, "c.r[0] = rd8(c.r[1] + 0x0000001Fu);"},
        {kBase, 0x7048, "wr8(c.r[1] + 0x00000001u, uint8_t(c.r[0]));"},
        {kBase, 0x8FC8, "c.r[0] = rd16(c.r[1] + 0x0000003Eu);"},
        {kBase, 0x87C8, "wr16(c.r[1] + 0x0000003Eu, uint16_t(c.r[0]));"},
        {kBase, 0x9304, "wr32(c.r[13] + 0x00000010u, c.r[3]);"},
        {kBase, 0x9FFF, "c.r[7] = ldr32(c.r[13] + 0x000003FCu);"},
        // SP-relative address and SP adjustment
        {kBase, 0xAFFF, "c.r[7] = c.r[13] + 0x000003FCu;"},
        {kBase, 0xB082, "c.r[13] -= 0x00000008u;"},
        {kBase, 0xB07F, "c.r[13] += 0x000001FCu;"},
        // PUSH and POP
        {kBase, 0xB510, "{ uint32_t a = c.r[13] - 8; c.r[13] = a; wr32(a, c.r[4]); a += 4; wr32(a, c.r[14]); }"},
        {kBase, 0xBD10, "{ uint32_t a = c.r[13]; c.r[13] = a + 8; c.r[4] = rd32(a); a += 4; KILN_RETURN(rd32(a)); }"},
        {kBase, 0xB500, "{ uint32_t a = c.r[13] - 4; c.r[13] = a; wr32(a, c.r[14]); }"},
        {kBase, 0xBD00, "{ uint32_t a = c.r[13]; c.r[13] = a + 4; KILN_RETURN(rd32(a)); }"},
        {kBase, 0xBC00, "{ uint32_t a = c.r[13]; c.r[13] = a + 0; }"},
        {kBase, 0xBC81, "{ uint32_t a = c.r[13]; c.r[13] = a + 8; c.r[0] = rd32(a); a += 4; c.r[7] = rd32(a); a += 4; }"},
        // LDMIA and STMIA: a listed base is loaded, not written back; STMIA stores the old base
        {kBase, 0xC803, "{ uint32_t a = c.r[0]; c.r[0] = rd32(a); a += 4; c.r[1] = rd32(a); a += 4; }"},
        {kBase, 0xCA03, "{ uint32_t a = c.r[2]; c.r[2] = a + 8; c.r[0] = rd32(a); a += 4; c.r[1] = rd32(a); a += 4; }"},
        {kBase, 0xC001, "{ uint32_t a = c.r[0]; wr32(a, c.r[0]); a += 4; c.r[0] = a; }"},
        // software interrupts 0-255, no condition
        {kBase, 0xDF00, "swi(c, 0);"},
        {kBase, 0xDFFF, "swi(c, 255);"},
    };
    for (const Case& k : cases) EXPECT_EQ(at(k.addr, k.h), k.text) << std::hex << "h=0x" << k.h;
    EXPECT_EQ(stats.unhandled, 0u);
}

TEST_F(ThumbTest, BranchesGoThroughTheFrame) {
    explored(kBase + 0x60);
    explored(kBase);
    // forward and conditional: a goto behind the condition test
    EXPECT_EQ(at(kBase + 0x50, 0xD106), "if (!c.z) goto L_02000060;");
    EXPECT_EQ(at(kBase + 0x50, 0xD806), "if ((c.c && !c.z)) goto L_02000060;");
    EXPECT_EQ(at(kBase + 0x50, 0xE006), "goto L_02000060;");
    // backward: the budget is polled
    EXPECT_EQ(at(kBase + 0x40, 0xE7DE), "{ if (--c.budget < 0) poll(c); goto L_02000000; }");
    // to another function's start: a tail call
    EXPECT_EQ(at(kBase + 0xFC, 0xE080), "KILN_TAIL(fn_main_02000200);");
    // inside the range but not explored: indirect, Thumb bit set, recorded for discovery
    EXPECT_EQ(at(kBase + 0x50, 0xE00E), "{ KILN_JUMP(0x02000071u); }");
    EXPECT_TRUE(stats.call_targets.count({"main", kBase + 0x71}));
}

TEST_F(ThumbTest, CallsAndStateChanges) {
    // BL: Thumb target, return address after the pair with bit 0 set
    EXPECT_EQ(at(kBase + 0x10, 0xF000, 0xF8F6), "{ c.r[14] = 0x02000015u; KILN_CALL(fn_main_02000200); }");
    // BL backwards (negative high part)
    EXPECT_EQ(at(kBase + 0x210, 0xF7FF, 0xFEF6), "{ c.r[14] = 0x02000215u; KILN_CALL(fn_main_02000000); }");
    // BLX: target's bits 0-1 cleared, ARM state
    EXPECT_EQ(at(kBase + 0x12, 0xF000, 0xE976), "{ c.r[14] = 0x02000017u; KILN_CALL(fn_main_02000300); }");
    // BL into the middle of a function: indirect, recorded as a Thumb target
    EXPECT_EQ(at(kBase + 0x10, 0xF000, 0xF806), "{ c.r[14] = 0x02000015u; KILN_CALL_INDIRECT(0x02000021u); }");
    EXPECT_TRUE(stats.call_targets.count({"main", kBase + 0x21}));
    // BX PC: ARM code at address + 4 through the branch path, recorded as an ARM target ...
    EXPECT_EQ(at(kBase + 0x20, 0x4778), "{ KILN_JUMP(0x02000024u); }");
    EXPECT_TRUE(stats.call_targets.count({"main", kBase + 0x24}));
    // ... so that once an ARM entry exists there it is a direct tail call
    EXPECT_TRUE(add_discovered_entry(program.modules[0], kBase + 0x24, false));
    Translator again{program, program.modules[0], program.modules[0].functions[0], stats};
    EXPECT_EQ(again.thumb(kBase + 0x20, 0x4778, 0), "KILN_TAIL(fn_main_02000024);");
    EXPECT_EQ(stats.unhandled, 0u);
}

// POP {..., Rm}; BX Rm (the ARMv4T interworking return) is a return, checked as every return;
// BX of a register the word before did not pop is a computed jump.
TEST_F(ThumbTest, BxOfAPoppedRegisterIsAReturn) {
    program.modules[0].image[0x40] = 0x12;
    program.modules[0].image[0x41] = 0xBC;  // POP {R1, R4}
    t.insns[kBase + 0x40] = 2;
    t.insns[kBase + 0x42] = 2;
    EXPECT_EQ(at(kBase + 0x42, 0x4720), "KILN_RETURN(c.r[4]);");
    EXPECT_EQ(at(kBase + 0x42, 0x4718), "{ KILN_JUMP(c.r[3]); }");  // R3 was not popped
    EXPECT_EQ(at(kBase + 0x42, 0x4770), "KILN_RETURN(c.r[14]);");  // BX LR
    t.insns.erase(kBase + 0x40);  // the pop is not the word explored before
    EXPECT_EQ(at(kBase + 0x42, 0x4720), "{ KILN_JUMP(c.r[4]); }");
}

TEST_F(ThumbTest, UntranslatableHalfwordsAreCounted) {
    const struct {
        uint16_t h, next;
        const char* reason;
    } cases[] = {
        {0xC800, 0, "thumb ldm/stm with empty list"},
        {0xDE00, 0, "thumb undefined"},
        {0xDEFF, 0, "thumb undefined"},
        {0xBE00, 0, "thumb misc encoding"},  // BKPT
        {0xB650, 0, "thumb misc encoding"},
        {0xF800, 0, "thumb bl/blx half"},    // lone BL suffix
        {0xE800, 0, "thumb bl/blx half"},    // lone BLX suffix
        {0xE800, 0xF800, "thumb bl/blx half"},  // lone BLX suffix before a BL suffix
        {0xEFFF, 0xE800, "thumb bl/blx half"},  // and before a BLX suffix
        {0xF000, 0, "thumb bl/blx half"},    // prefix at the image's end
        {0xF000, 0x2000, "thumb bl/blx half"},
        {0xF000, 0xF001, "thumb bl/blx half"},  // a second prefix
    };
    for (const auto& k : cases)
        EXPECT_EQ(at(kBase + 0x30, k.h, k.next),
                  std::string("unhandled(c, 0x02000030u, \"") + k.reason + "\");")
            << std::hex << "h=0x" << k.h;
    EXPECT_EQ(stats.unhandled, 12u);
    EXPECT_EQ(stats.reasons["thumb bl/blx half"], 7u);
    EXPECT_EQ(stats.reasons["thumb undefined"], 2u);
}

}  // namespace
