// The setjmp and longjmp hooks, called by functions written as armlift writes them: the jump
// back into a function that still runs, the guest registers it restores, the frame chain, and
// the stops when there is no way back.
#include <gtest/gtest.h>

#include <vector>

#include "kiln/guest.h"
#include "kiln/long_jump.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"

const kiln::ModuleEntry kiln::kRecompModules[] = {{"main", 0x02000000u, 0, nullptr, 0, nullptr, 0}};
const uint32_t kiln::kRecompModuleCount = 1;

namespace {

constexpr uint32_t kBuf = 0x02100000u;
// A buffer of the stop test's own: the jump points of the first test outlive memory_reset.
constexpr uint32_t kOwnBuf = 0x02100100u;
constexpr uint32_t kTailBuf = 0x02100200u;

// The wrappers of the two hooked guest functions.
void fn_setjmp(kiln::Cpu& c) { kiln::hle_setjmp(c, nullptr); }
void fn_longjmp(kiln::Cpu& c) { kiln::hle_longjmp(c, nullptr); }

struct Seen {
    uint32_t r0;
    uint32_t regs[11];  // r4-r14
    const kiln::GuestFrame* frame;
};
std::vector<Seen> g_seen;
const kiln::GuestFrame* g_caller_frame;

// Recurses r2 frames, clobbering the guest's callee-saved registers and stack pointer on the
// way, then longjmp(kBuf, r1).
void dive(kiln::Cpu& c) {
    KILN_ENTER(0x02000100u);
    for (int i = 4; i <= 13; ++i) c.r[i] += 0x1000;
    if (c.r[2]-- > 0) {
        c.r[14] = 0x02000108u;
        KILN_CALL(dive);
        return;
    }
    c.r[0] = kBuf;
    c.r[14] = 0x02000110u;
    KILN_CALL(fn_longjmp);
    KILN_END();
}

// setjmp(kBuf), then longjmp to it from 25 frames down with 0, 7 and 9; returns the count.
void caller(kiln::Cpu& c) {
    KILN_ENTER(0x02000000u);
    g_caller_frame = &kiln_frame_.frame;
    static const uint32_t kValues[] = {0, 7, 9};
    c.r[0] = kBuf;
    { c.r[14] = 0x02000008u; KILN_SETJMP(fn_setjmp); }
    Seen s{c.r[0], {}, kiln::g_guest_frame};
    for (int i = 0; i < 11; ++i) s.regs[i] = c.r[4 + i];
    g_seen.push_back(s);
    if (g_seen.size() <= 3) {
        c.r[1] = kValues[g_seen.size() - 1];
        c.r[2] = 24;
        c.r[14] = 0x02000020u;
        KILN_CALL(dive);
    }
    KILN_END();
}

TEST(LongJump, ComesBackIntoTheCallerWithItsRegisters) {
    kiln::memory_reset();
    kiln::Cpu c;
    for (int i = 4; i <= 13; ++i) c.r[i] = 0x100u * uint32_t(i);
    g_seen.clear();
    caller(c);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].r0, 0u);
    EXPECT_EQ(g_seen[1].r0, 1u);  // longjmp(b, 0)
    EXPECT_EQ(g_seen[2].r0, 7u);
    EXPECT_EQ(g_seen[3].r0, 9u);
    for (const Seen& s : g_seen) {
        for (int i = 4; i <= 13; ++i) EXPECT_EQ(s.regs[i - 4], 0x100u * uint32_t(i)) << "r" << i;
        EXPECT_EQ(s.regs[10], 0x02000008u);  // lr of the setjmp call
        EXPECT_EQ(s.frame, g_caller_frame);
    }
    // where the guest's setjmp keeps them
    EXPECT_EQ(kiln::rd32(kBuf), 0x400u);
    EXPECT_EQ(kiln::rd32(kBuf + 9 * 4), 0xD00u);
    EXPECT_EQ(kiln::g_guest_frame, nullptr);  // the chain unwound with the caller
}

// setjmp(kTailBuf), then a tail call with LR as the function was entered (LR restored, then
// "b jumper"), and jumper longjmps back: the function's host frame holds the jump point, so it
// keeps its frame and calls jumper as a call instead of handing the frame over.
void jumper(kiln::Cpu& c) {
    KILN_ENTER(0x02000280u);
    c.r[0] = kTailBuf;
    c.r[1] = 5;
    c.r[14] = 0x02000288u;
    KILN_CALL(fn_longjmp);
    KILN_END();
}
void set_then_tail_call(kiln::Cpu& c) {
    KILN_ENTER(0x02000240u);
    const uint32_t lr = c.r[14];
    c.r[0] = kTailBuf;
    { c.r[14] = 0x02000248u; KILN_SETJMP(fn_setjmp); }
    if (c.r[0] != 0) KILN_RETURN(lr);
    c.r[14] = lr;
    KILN_TAIL(jumper);
    KILN_END();
    KILN_TAIL_TO(jumper);
}

TEST(LongJump, AFunctionHoldingAJumpPointKeepsItsFrameAtATailCall) {
    kiln::memory_reset();
    kiln::Cpu c;
    c.r[14] = 0x02000404u;
    set_then_tail_call(c);
    EXPECT_EQ(c.r[0], 5u);
    EXPECT_EQ(kiln::g_guest_frame, nullptr);
}

void set_and_return(kiln::Cpu& c) {
    KILN_ENTER(0x02000200u);
    c.r[0] = kOwnBuf;
    { c.r[14] = 0x02000208u; KILN_SETJMP(fn_setjmp); }
    KILN_END();
}

void jump_from_a_frame(kiln::Cpu& c) {
    KILN_ENTER(0x02000300u);
    c.r[0] = kOwnBuf;
    c.r[1] = 1;
    KILN_CALL(fn_longjmp);
    KILN_END();
}

TEST(LongJump, StopsWithoutAWayBack) {
    kiln::memory_reset();
    kiln::Cpu c;
    EXPECT_EXIT(jump_from_a_frame(c), testing::ExitedWithCode(kiln::kGuestFault),
                "longjmp to 0x02100100: no direct setjmp call filled it");
    // setjmp reached without the call's jump point (through a pointer, a veneer)
    c.r[0] = kOwnBuf;
    fn_setjmp(c);
    EXPECT_EXIT(jump_from_a_frame(c), testing::ExitedWithCode(kiln::kGuestFault),
                "no direct setjmp call filled it");
    c.r[14] = 0x02000404u;
    set_and_return(c);
    c.r[14] = 0x02000408u;  // another call at the same depth: the same host frame address
    EXPECT_EXIT(jump_from_a_frame(c), testing::ExitedWithCode(kiln::kGuestFault),
                "longjmp to 0x02100100: the function that called setjmp has returned");
}

}  // namespace
