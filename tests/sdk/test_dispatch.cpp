// call_indirect through the registry (instruction set, overlays), the fault stops, and the
// software interrupts: the Linux calls of the test hosts and the BIOS services.
#include <gtest/gtest.h>

#include <string>

#include "kiln/guest.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"

namespace {

int g_calls[5];
void arm_fn(kiln::Cpu& c) { ++g_calls[0]; c.r[0] = 1; }
// Translated code that returns to the LR it was entered with.
void leaf_fn(kiln::Cpu& c) {
    KILN_ENTER(0x02000020u);
    ++g_calls[4];
    KILN_RETURN(c.r[14]);
    KILN_END();
}
void thumb_fn(kiln::Cpu& c) { ++g_calls[1]; c.r[0] = 2; }
void ov1_fn(kiln::Cpu& c) { ++g_calls[2]; c.r[0] = 3; }
void ov2_fn(kiln::Cpu& c) { ++g_calls[3]; c.r[0] = 4; }

// Continuations that go back for the routine below them (as "bx r12" and "bx r11" translate);
// cont_a first points LR at cont_b and tail-calls the leaf ("ldr lr, =cont_b; b leaf").
void cont_fn(kiln::Cpu& c) {
    KILN_ENTER(0x02000040u);
    KILN_JUMP(c.r[12]);
    KILN_END();
}
void cont_a_fn(kiln::Cpu& c) {
    KILN_ENTER(0x02000060u);
    c.r[14] = 0x02000080u;
    KILN_TAIL(leaf_fn);
    KILN_END();
    KILN_TAIL_TO(leaf_fn);
}
void cont_b_fn(kiln::Cpu& c) {
    KILN_ENTER(0x02000080u);
    c.r[0] += 1;
    KILN_JUMP(c.r[11]);
    KILN_END();
}

void chain_leaf(kiln::Cpu& c);
const kiln::FuncEntry kMain[] = {{0x02000000u, 0, &arm_fn},    {0x02000020u, 0, &leaf_fn},
                                 {0x02000040u, 0, &cont_fn},   {0x02000060u, 0, &cont_a_fn},
                                 {0x02000080u, 0, &cont_b_fn}, {0x02000100u, 1, &thumb_fn},
                                 {0x02000500u, 0, &chain_leaf}};
const kiln::FuncEntry kOv1[] = {{0x02100000u, 0, &ov1_fn}};
const kiln::FuncEntry kOv2[] = {{0x02100000u, 0, &ov2_fn}};
const uint32_t kNoCode[] = {0, 0};

}  // namespace

const kiln::ModuleEntry kiln::kRecompModules[] = {
    {"main", 0x02000000u, 0x1000, kMain, 7, kNoCode, 1},
    {"ov001", 0x02100000u, 0x100, kOv1, 1, kNoCode, 1},
    {"ov002", 0x02100000u, 0x100, kOv2, 1, kNoCode, 1},
};
const uint32_t kiln::kRecompModuleCount = 3;

namespace {

TEST(Dispatch, InstructionSetBitSelectsTheFunction) {
    kiln::Cpu c;
    kiln::call_indirect(c, 0x02000000u);
    EXPECT_EQ(c.r[0], 1u);
    kiln::call_indirect(c, 0x02000101u);
    EXPECT_EQ(c.r[0], 2u);
    EXPECT_EQ(kiln::find_function(0x02000100u), nullptr);  // the Thumb function called as ARM
    EXPECT_EXIT(kiln::call_indirect(c, 0x02000100u), testing::ExitedWithCode(kiln::kGuestFault),
                "call to 0x02000100 \\(arm\\): the function there is in the other instruction set");
    EXPECT_EXIT(kiln::call_indirect(c, 0x02000010u), testing::ExitedWithCode(kiln::kGuestFault),
                "no translated function there");
}

TEST(Dispatch, OverlaysAnswerOnlyWhileActive) {
    kiln::Cpu c;
    EXPECT_EQ(kiln::find_function(0x02100000u), nullptr);
    kiln::set_module_active("ov002", true);
    kiln::call_indirect(c, 0x02100000u);
    EXPECT_EQ(c.r[0], 4u);
    kiln::set_module_active("ov002", false);
    kiln::set_module_active("ov001", true);
    kiln::call_indirect(c, 0x02100000u);  // the cached ov002 entry must not answer
    EXPECT_EQ(c.r[0], 3u);
    kiln::set_module_active("ov001", false);
}

// A translated function that ends with an indirect jump to the return address it was entered
// with (as APCS "ldmdb fp, {..., pc}" or "pop {r3}; bx r3" translate).
void returns_through_lr(kiln::Cpu& c) {
    KILN_ENTER(0x02000200u);
    c.r[0] += 10;
    { uint32_t target = c.r[14]; c.r[14] = 0; KILN_JUMP(target); }
    KILN_END();
}

TEST(Dispatch, JumpToTheOwnReturnAddressReturns) {
    kiln::Cpu c;
    c.r[0] = 1;
    c.r[14] = 0x02000405u;  // a Thumb caller's return address: no function starts there
    returns_through_lr(c);
    EXPECT_EQ(c.r[0], 11u);
    // outside any translated function the same jump is a real call, and nothing is there
    EXPECT_EXIT(kiln::call_indirect(c, 0x02000405u), testing::ExitedWithCode(kiln::kGuestFault),
                "no translated function there");
}

// A call is a call even to the address the running function was entered to return to
// ("blx lr"): the code there runs, and the caller goes on after it.
void calls_own_lr(kiln::Cpu& c) {
    KILN_ENTER(0x02000240u);
    { uint32_t t = c.r[14]; c.r[14] = 0x02000248u; KILN_CALL_INDIRECT(t); }
    c.r[0] = 5;
    KILN_END();
}

TEST(Dispatch, CallToTheOwnReturnAddressRunsTheCall) {
    kiln::Cpu c;
    c.r[14] = 0x02000020u;  // the leaf's address
    g_calls[4] = 0;
    calls_own_lr(c);
    EXPECT_EQ(g_calls[4], 1);
    EXPECT_EQ(c.r[0], 5u);
}

// A routine keeps its return address in r12 (r11), points LR at a continuation and tail-calls
// the leaf; the leaf returns into the continuation, which jumps to the kept address: the frames
// above the routine's come back natively, one or two loops deep, and the routine returns.
void keeps_lr_in_r12(kiln::Cpu& c) {
    KILN_ENTER(0x02000500u);
    c.r[12] = c.r[14];
    c.r[14] = 0x02000040u;
    KILN_TAIL(leaf_fn);
    KILN_END();
    KILN_TAIL_TO(leaf_fn);
}
void keeps_lr_in_r11(kiln::Cpu& c) {
    KILN_ENTER(0x02000540u);
    c.r[11] = c.r[14];
    c.r[14] = 0x02000060u;
    KILN_TAIL(leaf_fn);
    KILN_END();
    KILN_TAIL_TO(leaf_fn);
}

TEST(Dispatch, ContinuationReturnsForTheRoutineBelowIt) {
    for (kiln::GuestFn fn : {&keeps_lr_in_r12, &keeps_lr_in_r11}) {
        kiln::Cpu c;
        c.r[14] = 0x02000405u;  // no function starts there: only a native return gets back
        g_calls[4] = 0;
        fn(c);
        EXPECT_EQ(g_calls[4], fn == &keeps_lr_in_r12 ? 1 : 2);
        EXPECT_EQ(c.r[0], fn == &keeps_lr_in_r12 ? 0u : 1u);
        EXPECT_EQ(kiln::g_guest_frame, nullptr);
    }
}

// The same jump from a function that was called, not run by a loop, cannot come back for the
// frame below its caller: the caller would go on after the call. It stops.
void calls_cont(kiln::Cpu& c) {
    KILN_ENTER(0x02000580u);
    c.r[12] = c.r[14];
    c.r[14] = 0x02000588u;
    KILN_CALL(cont_fn);
    c.r[0] = 99;
    KILN_END();
}

TEST(Dispatch, ContinuationCalledDirectlyStops) {
    kiln::Cpu c;
    c.r[14] = 0x02000405u;
    EXPECT_EXIT(calls_cont(c), testing::ExitedWithCode(kiln::kGuestFault),
                "call to 0x02000404 \\(thumb\\): no translated function there");
}

// A return to an address the function computed (LR + 4, as a routine that skips inline data
// after its call) where no function starts: the stop names it and the caller's return address.
void returns_past_lr(kiln::Cpu& c) {
    KILN_ENTER(0x02000300u);
    KILN_RETURN(c.r[14] + 4);
    KILN_END();
}

TEST(Dispatch, ComputedReturnStopsNamingBothAddresses) {
    kiln::Cpu c;
    c.r[14] = 0x02000405u;
    EXPECT_EXIT(returns_past_lr(c), testing::ExitedWithCode(kiln::kGuestFault),
                "a function returns to 0x02000408 \\(thumb\\) but was entered to return to 0x02000404 "
                "\\(thumb\\): no translated function there");
}

// Code that returns elsewhere, or jumps, with LR still the entry LR: the code there runs, comes
// back at that LR, and the function returns natively. The function there takes the frame over
// (KILN_RETURN, KILN_JUMP), or the runtime runs it (return_elsewhere, jump_indirect).
void returns_into_leaf(kiln::Cpu& c) {
    KILN_ENTER(0x02000340u);
    KILN_RETURN(0x02000020u);
    KILN_END();
}
void jumps_to_leaf(kiln::Cpu& c) {
    KILN_ENTER(0x02000380u);
    KILN_JUMP(0x02000020u);
    KILN_END();
}
void leaves_for_leaf_through_the_runtime(kiln::Cpu& c) {
    KILN_ENTER(0x020003C0u);
    KILN_LINK_();
    kiln::return_elsewhere(c, 0x02000020u);
    kiln::jump_indirect(c, 0x02000020u);
    KILN_END();
}

TEST(Dispatch, ReturnOrJumpElsewhereRunsTheCodeThereThenReturns) {
    for (kiln::GuestFn fn : {&returns_into_leaf, &jumps_to_leaf, &leaves_for_leaf_through_the_runtime}) {
        kiln::Cpu c;
        c.r[14] = 0x02000405u;
        g_calls[4] = 0;
        fn(c);
        EXPECT_EQ(g_calls[4], fn == &leaves_for_leaf_through_the_runtime ? 2 : 1);
        EXPECT_EQ(kiln::g_guest_frame, nullptr);
    }
}

// LR moved on, then a tail call (as "add lr, lr, #4; b leaf" translates) or a computed jump to
// the leaf: the leaf comes back at the moved LR, which is not where the function was entered to
// return to, so the function's own return after it stops.
void tail_calls_with_lr_moved(kiln::Cpu& c) {
    KILN_ENTER(0x02000400u);
    c.r[14] += 4;
    KILN_TAIL(leaf_fn);
    KILN_END();
    KILN_TAIL_TO(leaf_fn);
}
void jumps_with_lr_moved(kiln::Cpu& c) {
    KILN_ENTER(0x02000440u);
    c.r[14] += 4;
    KILN_JUMP(0x02000020u);
    KILN_END();
}

TEST(Dispatch, ReturnAfterATailCallIsChecked) {
    for (kiln::GuestFn fn : {&tail_calls_with_lr_moved, &jumps_with_lr_moved}) {
        kiln::Cpu c;
        c.r[14] = 0x02000405u;
        EXPECT_EXIT(fn(c), testing::ExitedWithCode(kiln::kGuestFault),
                    "a function returns to 0x02000408 \\(thumb\\) but was entered to return to 0x02000404 "
                    "\\(thumb\\): no translated function there");
    }
}

// A chain of tail calls with LR as each function was entered: every callee takes the frame of
// the one before over, so the last one returns for all of them, its frame linked to the frame of
// the function that called the first; with guaranteed tail calls, in the same native frame.
const kiln::GuestFrame* g_chain_up;
uint32_t g_chain_lr;
const void* g_chain_native[2];
void chain_leaf(kiln::Cpu& c) {
    KILN_ENTER(0x02000500u);
    g_chain_up = kiln_frame_.frame.up;
    g_chain_lr = kiln_frame_.frame.lr;
    c.r[1] += 100;
    KILN_RETURN(c.r[14]);
    KILN_END();
}
void chain_step(kiln::Cpu& c) {
    KILN_ENTER(0x02000540u);
    g_chain_native[c.r[0] == 0] = __builtin_frame_address(0);
    c.r[1] += 1;
    if (c.r[0]-- > 0) KILN_TAIL(chain_step);
    KILN_JUMP(0x02000500u);  // the leaf, through a computed jump
    KILN_END();
    KILN_TAIL_TO(chain_step);
}
const kiln::GuestFrame* g_chain_caller;
void chain_caller(kiln::Cpu& c) {
    KILN_ENTER(0x02000580u);
    g_chain_caller = &kiln_frame_.frame;
    const uint32_t lr = c.r[14];
    c.r[14] = 0x02000588u;
    KILN_CALL(chain_step);
    KILN_RETURN(lr);
    KILN_END();
}

TEST(Dispatch, TailCallsTakeTheFrameOver) {
    kiln::Cpu c;
    c.r[0] = 1000;
    c.r[14] = 0x02000405u;
    chain_caller(c);
    EXPECT_EQ(c.r[1], 1101u);
    EXPECT_EQ(g_chain_up, g_chain_caller);
    EXPECT_EQ(g_chain_lr, 0x02000588u);
    EXPECT_EQ(kiln::g_guest_frame, nullptr);
    if (KILN_GUARANTEED_TAIL_CALLS) {
        EXPECT_EQ(g_chain_native[0], g_chain_native[1]);
    }
}

// A computed jump to where no function starts keeps the plain message: it is no return.
void jumps_nowhere(kiln::Cpu& c) {
    KILN_ENTER(0x02000480u);
    KILN_JUMP(0x02000010u);
    KILN_END();
}

TEST(Dispatch, ComputedJumpStopsWithThePlainMessage) {
    kiln::Cpu c;
    c.r[14] = 0x02000405u;
    EXPECT_EXIT(jumps_nowhere(c), testing::ExitedWithCode(kiln::kGuestFault),
                "call to 0x02000010 \\(arm\\): no translated function there\r?\n");
}

TEST(Dispatch, UnhandledInstructionStopsTheProgram) {
    kiln::Cpu c;
    EXPECT_EXIT(kiln::unhandled(c, 0x02000044u, "arm cdp"), testing::ExitedWithCode(kiln::kGuestFault),
                "unhandled instruction at 0x02000044: arm cdp");
}

TEST(Swi, LinuxCallsWriteAndExit) {
    kiln::memory_reset();
    kiln::Cpu c;
    kiln::set_swi_handler(kiln::linux_eabi_swi);
    const char text[] = "hello\n";
    ASSERT_TRUE(kiln::guest_load(0x02000200u, text, 6));
    c.r[7] = 4; c.r[0] = 9; c.r[1] = 0x02000200u; c.r[2] = 6;
    kiln::swi(c, 0);
    EXPECT_EQ(c.r[0], uint32_t(-9));  // EBADF for a descriptor the guest does not have
    c.r[7] = 20;
    kiln::swi(c, 0);
    EXPECT_EQ(c.r[0], uint32_t(-38));  // ENOSYS
    testing::internal::CaptureStdout();
    c.r[7] = 4; c.r[0] = 1; c.r[1] = 0x02000200u; c.r[2] = 6;
    kiln::swi(c, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
    EXPECT_EQ(c.r[0], 6u);
    c.r[7] = 1; c.r[0] = 0x12A;
    EXPECT_EXIT(kiln::swi(c, 0), testing::ExitedWithCode(0x2A), "");
    kiln::set_swi_handler(nullptr);
}

TEST(Swi, BiosDivisionSquareRootCopiesAndDecompression) {
    kiln::memory_reset();
    kiln::Cpu c;
    c.r[0] = uint32_t(-7); c.r[1] = 2;
    kiln::swi(c, 0x09);
    EXPECT_EQ(c.r[0], uint32_t(-3));
    EXPECT_EQ(c.r[1], uint32_t(-1));
    EXPECT_EQ(c.r[3], 3u);
    c.r[0] = 0xFFFFFFFFu;
    kiln::swi(c, 0x0D);
    EXPECT_EQ(c.r[0], 0xFFFFu);
    kiln::wr32(0x02000000u, 0xA5A5A5A5u);
    c.r[0] = 0x02000000u; c.r[1] = 0x02000100u; c.r[2] = (1u << 24) | (1u << 26) | 3;  // fill 3 words
    kiln::swi(c, 0x0B);
    EXPECT_EQ(kiln::rd32(0x02000108u), 0xA5A5A5A5u);
    EXPECT_EQ(kiln::rd32(0x0200010Cu), 0u);
    // "ABCABCABCX": three literals, a 6-byte copy from 3 back, a literal.
    const uint8_t lz[] = {0x10, 10, 0, 0, 0x10, 'A', 'B', 'C', 0x30, 0x02, 'X'};
    ASSERT_TRUE(kiln::guest_load(0x02000300u, lz, sizeof lz));
    c.r[0] = 0x02000300u; c.r[1] = 0x02000400u;
    kiln::swi(c, 0x11);
    // "QQQQQab": five copies of Q, then two literals.
    const uint8_t rl[] = {0x30, 7, 0, 0, 0x82, 'Q', 0x01, 'a', 'b'};
    ASSERT_TRUE(kiln::guest_load(0x02000320u, rl, sizeof rl));
    c.r[0] = 0x02000320u; c.r[1] = 0x02000410u;
    kiln::swi(c, 0x14);
    std::string out;
    for (uint32_t a = 0x02000400u; a < 0x02000417u; ++a) out += char(kiln::rd8(a));
    EXPECT_EQ(out, std::string("ABCABCABCX\0\0\0\0\0\0QQQQQab", 23));
    EXPECT_EXIT(kiln::swi(c, 0x7F), testing::ExitedWithCode(kiln::kGuestFault), "unsupported software interrupt 0x7F");
}

}  // namespace
