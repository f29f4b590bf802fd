// The guest runtime against the ARM architecture's documented results: flags, shifts,
// saturation, memory rules, status registers, and dispatch through the registry.
#include <gtest/gtest.h>

#include "kiln/guest.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"

// The runtime's dispatch needs a registry; these tests call no guest function.
const kiln::ModuleEntry kiln::kRecompModules[] = {{"main", 0x02000000u, 0, nullptr, 0, nullptr, 0}};
const uint32_t kiln::kRecompModuleCount = 1;

namespace {

using kiln::Cpu;

uint32_t nzcv(const Cpu& c) { return c.n << 3 | c.z << 2 | c.c << 1 | c.v; }

TEST(Flags, AddAndSubtractMatchTheArchitecture) {
    struct Case { bool sub; uint32_t a, b, carry, res, flags; } cases[] = {
        {false, 0xFFFFFFFFu, 1, 0, 0, 0b0110},           // ADDS: Z C
        {false, 0x7FFFFFFFu, 1, 0, 0x80000000u, 0b1001}, // ADDS: N V
        {false, 0x80000000u, 0x80000000u, 0, 0, 0b0111}, // ADDS: Z C V
        {false, 0xFFFFFFFFu, 0, 1, 0, 0b0110},           // ADCS with carry in
        {true, 0, 1, 1, 0xFFFFFFFFu, 0b1000},            // SUBS 0 - 1: N, borrow (C clear)
        {true, 5, 5, 1, 0, 0b0110},                      // SUBS equal: Z C
        {true, 0x80000000u, 1, 1, 0x7FFFFFFFu, 0b0011},  // SUBS: C V
        {true, 5, 5, 0, 0xFFFFFFFFu, 0b1000},            // SBCS without carry: 5 - 5 - 1
        {true, 0, 0xFFFFFFFFu, 0, 0, 0b0100},            // SBCS 0 - (-1) - 1: Z, borrow
    };
    for (const Case& k : cases) {
        Cpu c;
        uint32_t r = k.sub ? kiln::sub_flags(c, k.a, k.b, k.carry) : kiln::add_flags(c, k.a, k.b, k.carry);
        EXPECT_EQ(r, k.res) << k.a << (k.sub ? " - " : " + ") << k.b;
        EXPECT_EQ(nzcv(c), k.flags) << k.a << (k.sub ? " - " : " + ") << k.b;
    }
}

TEST(Flags, RegisterShiftsAndTheirCarry) {
    // amount, result, carry out (2 = unchanged, carry in was set)
    struct Case { int type; uint32_t v, s, res, carry; } cases[] = {
        {0, 0x80000001u, 0, 0x80000001u, 2}, {0, 0x80000001u, 1, 2, 1}, {0, 0x80000001u, 32, 0, 1},
        {0, 0x80000001u, 33, 0, 0}, {0, 0x80000001u, 0x100, 0x80000001u, 2},
        {1, 0x80000001u, 1, 0x40000000u, 1}, {1, 0x80000001u, 32, 0, 1}, {1, 0x80000001u, 40, 0, 0},
        {2, 0x80000001u, 1, 0xC0000000u, 1}, {2, 0x80000000u, 32, 0xFFFFFFFFu, 1},
        {2, 0x40000000u, 200, 0, 0}, {3, 0x80000001u, 1, 0xC0000000u, 1},
        {3, 0x80000001u, 32, 0x80000001u, 1}, {3, 0x00000002u, 33, 1, 0},
    };
    for (const Case& k : cases) {
        Cpu c;
        c.c = 1;
        uint32_t (*with[])(Cpu&, uint32_t, uint32_t) = {kiln::lsl_reg_c, kiln::lsr_reg_c, kiln::asr_reg_c, kiln::ror_reg_c};
        uint32_t (*plain[])(uint32_t, uint32_t) = {kiln::lsl_reg, kiln::lsr_reg, kiln::asr_reg, kiln::ror_reg};
        EXPECT_EQ(with[k.type](c, k.v, k.s), k.res) << "type " << k.type << " by " << k.s;
        EXPECT_EQ(plain[k.type](k.v, k.s), k.res) << "type " << k.type << " by " << k.s;
        EXPECT_EQ(c.c, k.carry == 2 ? 1u : k.carry) << "type " << k.type << " by " << k.s;
    }
}

TEST(Flags, SaturationSetsQAndClzCountsZero) {
    Cpu c;
    EXPECT_EQ(kiln::qadd(c, 1, 2), 3u);
    EXPECT_EQ(c.q, 0u);
    EXPECT_EQ(kiln::qadd(c, 0x7FFFFFFFu, 1), 0x7FFFFFFFu);
    EXPECT_EQ(c.q, 1u);
    c.q = 0;
    EXPECT_EQ(kiln::qsub(c, 0x80000000u, 1), 0x80000000u);
    EXPECT_EQ(c.q, 1u);
    EXPECT_EQ(kiln::qsub(c, 0, 0x80000000u), 0x7FFFFFFFu);
    EXPECT_EQ(kiln::clz32(0), 32u);
    EXPECT_EQ(kiln::clz32(0x00010000u), 15u);
}

TEST(Memory, AlignmentRulesAndMirrors) {
    kiln::memory_reset();
    kiln::wr32(0x02000100u, 0x44332211u);
    EXPECT_EQ(kiln::ldr32(0x02000101u), 0x11443322u);  // misaligned LDR rotates
    EXPECT_EQ(kiln::ldr32(0x02000103u), 0x33221144u);
    EXPECT_EQ(kiln::rd32(0x02000102u), 0x44332211u);   // LDM/LDRD ignore the low bits
    EXPECT_EQ(kiln::rd16(0x02000103u), 0x4433u);        // halfwords ignore bit 0
    kiln::wr32(0x02000107u, 0xAABBCCDDu);               // stores are aligned too
    EXPECT_EQ(kiln::rd32(0x02000104u), 0xAABBCCDDu);
    kiln::wr16(0x02000109u, 0xBEEFu);
    EXPECT_EQ(kiln::rd16(0x02000108u), 0xBEEFu);
    EXPECT_EQ(kiln::rd32(0x02400100u), 0x44332211u);   // main RAM repeats every 4 MiB
    kiln::wr8(0x00000010u, 0x5A);
    EXPECT_EQ(kiln::rd8(0x01008010u), 0x5Au);           // ITCM repeats every 32 KiB
    EXPECT_EQ(kiln::rd32(0x08000000u), 0xFFFFFFFFu);    // empty cartridge slot
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(kiln::guest_load(0x02000FFCu, data, sizeof data));  // across a page
    EXPECT_EQ(kiln::rd32(0x02001000u), 0x08070605u);
    EXPECT_FALSE(kiln::guest_load(0x01FFFFFCu + 0x0E000000u, data, sizeof data));
}

TEST(Memory, DataTcmFollowsItsRegionRegister) {
    kiln::memory_reset();
    Cpu c;
    kiln::wr32(0x027E0000u, 0x12345678u);  // the data TCM's place at reset
    kiln::wr32(0x023E0000u, 0xCAFEF00Du);  // main RAM under it
    EXPECT_EQ(kiln::rd32(0x027E0000u), 0x12345678u);
    kiln::mcr(c, 15, 0, 0x0B00000Au, 9, 1, 0);  // 16 KiB at 0x0B000000
    EXPECT_EQ(kiln::dtcm_base(), 0x0B000000u);
    EXPECT_EQ(kiln::mrc(c, 15, 0, 9, 1, 0), 0x0B00000Au);
    EXPECT_EQ(kiln::rd32(0x0B000000u), 0x12345678u);
    EXPECT_EQ(kiln::rd32(0x027E0000u), 0xCAFEF00Du);  // main RAM shows through again
    EXPECT_EQ(kiln::mrc(c, 15, 0, 0, 0, 0), 0x41059461u);
    // Over the start of main RAM the TCM wins there, and main RAM returns once it moves on.
    kiln::wr32(0x02000010u, 0x11111111u);
    kiln::mcr(c, 15, 0, 0x0200000Au, 9, 1, 0);
    EXPECT_EQ(kiln::rd32(0x02000000u), 0x12345678u);
    kiln::wr32(0x02000010u, 0x22222222u);
    EXPECT_EQ(kiln::rd32(0x02004010u), 0u);  // past the 16 KiB, main RAM
    kiln::mcr(c, 15, 0, 0x027E000Au, 9, 1, 0);
    EXPECT_EQ(kiln::rd32(0x02000010u), 0x11111111u);
    EXPECT_EQ(kiln::rd32(0x027E0010u), 0x22222222u);
}

TEST(StatusRegisters, ModesBankStackAndLinkRegisters) {
    Cpu c;
    kiln::cpu_reset(c, 0x13);
    c.r[13] = 0x1000;
    c.r[14] = 0x2000;
    kiln::cpsr_write(c, 0x00000012u, 0x000000FFu);  // IRQ mode
    EXPECT_EQ(kiln::cpsr_read(c) & 0x1F, 0x12u);
    EXPECT_EQ(c.r[13], 0u);
    c.r[13] = 0x3000;
    kiln::spsr_write(c, 0xA0000013u, 0xFFFFFFFFu);
    c.r[15] = 0x02000000u;
    kiln::exception_return(c);  // back to supervisor mode with the saved flags
    EXPECT_EQ(kiln::cpsr_read(c), 0xA0000013u);
    EXPECT_EQ(c.r[13], 0x1000u);
    EXPECT_EQ(c.r[14], 0x2000u);
    kiln::cpsr_write(c, 0x00000012u, 0x000000FFu);
    EXPECT_EQ(c.r[13], 0x3000u);  // IRQ's own stack pointer was kept
    kiln::cpsr_write(c, 0x50000011u, 0xFF0000FFu);  // FIQ banks r8-r12 too
    c.r[8] = 77;
    kiln::cpsr_write(c, 0x00000013u, 0x000000FFu);
    EXPECT_NE(c.r[8], 77u);
    EXPECT_EQ(c.z, 1u);  // flags come along with the flags byte
}

// An exception return restores the CPSR and names the restored state in bit 0 of the target;
// without an SPSR (user, system) the CPU gives it no defined result and the program stops.
TEST(StatusRegisters, ExceptionReturnTakesTheStateFromTheSpsr) {
    struct Case {
        uint32_t spsr, target, want;
    };
    const Case cases[] = {
        {0x00000030u, 0x02000102u, 0x02000103u},  // Thumb
        {0x00000010u, 0x02000102u, 0x02000100u},  // ARM
        {0x0000003Fu, 0x02000105u, 0x02000105u},
    };
    for (const Case& k : cases) {
        Cpu c;
        kiln::cpu_reset(c, 0x12);
        kiln::spsr_write(c, k.spsr, 0xFFFFFFFFu);
        c.r[15] = k.target;
        kiln::exception_return(c);
        EXPECT_EQ(c.r[15], k.want) << std::hex << k.spsr;
        EXPECT_EQ(kiln::cpsr_read(c), k.spsr);
    }
    for (uint32_t mode : {0x10u, 0x1Fu}) {
        Cpu c;
        kiln::cpu_reset(c, mode);
        c.r[15] = 0x0200002Cu;
        EXPECT_EXIT(kiln::exception_return(c), testing::ExitedWithCode(kiln::kGuestFault),
                    std::string("exception return to 0x0200002C in ") + (mode == 0x10 ? "user" : "system") +
                        " mode, which has no SPSR");
    }
}

TEST(StatusRegisters, UserModeChangesOnlyTheFlags) {
    Cpu c;
    kiln::cpu_reset(c, 0x10);
    kiln::cpsr_write(c, 0xF80000D3u, 0xFFFFFFFFu);
    EXPECT_EQ(kiln::cpsr_read(c), 0xF8000010u);
}

}  // namespace
