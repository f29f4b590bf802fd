// The guest's own native stack: deep code runs on it, and its end stops the program with a
// message that says so and the guest fault's exit code, through the host's stop handler, or
// without it should the stop not come; any other fault stays what it was.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <thread>

#include "kiln/guest_stack.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"

const kiln::ModuleEntry kiln::kRecompModules[] = {{"main", 0x02000000u, 0, nullptr, 0, nullptr, 0}};
const uint32_t kiln::kRecompModuleCount = 1;

namespace {

// n levels of 1 KiB frames, each waiting for the one below.
__attribute__((noinline)) unsigned dig(unsigned n) {
    volatile char pad[1024];
    pad[n % sizeof pad] = char(n);
    if (n == 0) return 0;
    return dig(n - 1) + (pad[n % sizeof pad] == char(n) ? 1u : 0u);
}

struct Dig {
    unsigned levels;
    unsigned result;
};

void run_dig(void* p) {
    Dig* d = static_cast<Dig*>(p);
    d->result = dig(d->levels);
}

constexpr size_t kMiB = size_t(1) << 20;
const char kStackEnd[] = "out of native stack: the guest code nests deeper than the 2 MiB stack of its thread holds";

TEST(GuestStack, DeepCodeRunsOnIt) {
    Dig d{16 * 1024, 0};  // 16 MiB and more of frames
    ASSERT_TRUE(kiln::run_on_stack(run_dig, &d, 64 * kMiB));
    EXPECT_EQ(d.result, 16u * 1024);
}

TEST(GuestStack, ItsEndStopsTheProgramSayingSo) {
    Dig d{1u << 30, 0};
    EXPECT_EXIT(kiln::run_on_stack(run_dig, &d, 2 * kMiB), testing::ExitedWithCode(kiln::kGuestFault), kStackEnd);
}

void say_stop(int code, const char* message) { fprintf(stderr, "stop handler: %d, %.20s\n", code, message); }

TEST(GuestStack, ItsEndGoesThroughTheStopHandler) {
    Dig d{1u << 30, 0};
    EXPECT_EXIT(
        {
            kiln::set_stop_handler(say_stop);
            kiln::run_on_stack(run_dig, &d, 2 * kMiB);
        },
        testing::ExitedWithCode(kiln::kGuestFault), "stop handler: 70, \\[guest\\] out of nati");
}

// A stop handler that never comes back (say it waits for a lock the guest thread held when its
// stack ran out): the stop is made all the same, a few seconds later.
void hang(int, const char*) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(GuestStack, ItsEndStopsEvenWhenTheStopHangs) {
    Dig d{1u << 30, 0};
    EXPECT_EXIT(
        {
            kiln::set_stop_handler(hang);
            kiln::run_on_stack(run_dig, &d, 2 * kMiB);
        },
        testing::ExitedWithCode(kiln::kGuestFault), kStackEnd);
}

#ifndef _WIN32
void touch_null(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// The fault takes the action that was there before (the default's SIGSEGV, a sanitizer's report).
bool not_the_stack_end(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == kiln::kGuestFault); }

TEST(GuestStack, AnotherFaultIsNoStackEnd) {
    EXPECT_EXIT(kiln::run_on_stack(touch_null, nullptr, 2 * kMiB), not_the_stack_end, "");
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EXIT(kiln::run_on_stack(touch_null, nullptr, 2 * kMiB), testing::KilledBySignal(SIGSEGV), "");
#endif
}
#endif

}  // namespace
