// Leaving translated code: indirect calls through the registry, the budget poll, untranslated
// instructions and the stop of a faulting program.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "kiln/guest.h"
#include "kiln/long_jump.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"

namespace kiln {

struct LeaveLoop {
    const GuestFrame* owner;  // the frame the loop runs for
    LeaveLoop* up;
};

namespace {

constexpr int32_t kBudget = 0x100000;
constexpr uint32_t kCacheSize = 4096;

struct CacheSlot {
    uint32_t target = 0;
    GuestFn fn = nullptr;
};

std::vector<uint8_t> g_active;  // per registry module
CacheSlot g_cache[kCacheSize];
void (*g_poll_handler)(Cpu&) = nullptr;
void (*g_stop_handler)(int, const char*) = nullptr;

void init_active() {
    if (g_active.size() == kRecompModuleCount) return;
    g_active.assign(kRecompModuleCount, 0);
    for (uint32_t i = 0; i < kRecompModuleCount; ++i)
        g_active[i] = strncmp(kRecompModules[i].name, "ov", 2) != 0;
}

const FuncEntry* lookup(const ModuleEntry& m, uint32_t addr) {
    const FuncEntry* end = m.funcs + m.func_count;
    const FuncEntry* it =
        std::lower_bound(m.funcs, end, addr, [](const FuncEntry& e, uint32_t a) { return e.addr < a; });
    return it != end && it->addr == addr ? it : nullptr;
}

}  // namespace

void set_module_active(const char* name, bool active) {
    init_active();
    for (uint32_t i = 0; i < kRecompModuleCount; ++i)
        if (strcmp(kRecompModules[i].name, name) == 0) g_active[i] = active;
    for (CacheSlot& slot : g_cache) slot = CacheSlot{};
}

GuestFn find_function(uint32_t target) {
    init_active();
    uint32_t addr = target & ~1u, thumb = target & 1u;
    for (uint32_t i = 0; i < kRecompModuleCount; ++i) {
        if (!g_active[i]) continue;
        const FuncEntry* e = lookup(kRecompModules[i], addr);
        if (e && e->thumb == thumb) return e->fn;
    }
    return nullptr;
}

namespace {

// The function at target, or a stop naming it; `returning` is the running function's frame
// when target is where that function returns, null for a call or a computed jump.
GuestFn function_for(uint32_t target, const GuestFrame* returning) {
    CacheSlot& slot = g_cache[(target >> 1) % kCacheSize];
    if (slot.fn && slot.target == target) return slot.fn;
    GuestFn fn = find_function(target);
    if (!fn) {
        const char* why = "no translated function there";
        if (find_function(target ^ 1u)) why = "the function there is in the other instruction set";
        if (returning)
            guest_stop(kGuestFault,
                       "[guest] a function returns to 0x%08X (%s) but was entered to return to 0x%08X (%s): %s\n",
                       target & ~1u, (target & 1) ? "thumb" : "arm", returning->lr & ~1u,
                       (returning->lr & 1) ? "thumb" : "arm", why);
        guest_stop(kGuestFault, "[guest] call to 0x%08X (%s): %s\n", target & ~1u,
                   (target & 1) ? "thumb" : "arm", why);
    }
    slot.target = target;
    slot.fn = fn;
    return fn;
}

// A function run by leave_for's loop may go on where a frame further down was entered to
// return to (a continuation that returns for the routine below it). When every frame above
// that one was entered by the loop of the frame below it, they all come back natively: each
// loop takes the address from here instead of its function's entry LR.
thread_local LeaveLoop* g_loops = nullptr;
thread_local bool g_unwinding = false;
thread_local uint32_t g_unwind_to = 0;

// Whether the guest going on at target, from the function whose frame is `frame`, is the
// return of a frame further down that the frames in between reach natively.
bool unwinds_to(const GuestFrame* frame, const LeaveLoop* loop, uint32_t target) {
    for (; loop && frame->up && loop->owner == frame->up; frame = frame->up, loop = loop->up)
        if (frame->up->lr == target) return true;
    return false;
}

void leave_for(Cpu& c, uint32_t target, bool returning) {
    const GuestFrame* frame = g_guest_frame;
    if (!frame) {
        function_for(target, nullptr)(c);
        return;
    }
    if (target == frame->lr) return;
    LeaveLoop loop{frame, g_loops};
    do {
        if (unwinds_to(frame, loop.up, target)) {
            g_unwind_to = target;
            g_unwinding = true;
            break;
        }
        // Each function run here comes back natively at the LR it was entered with, so that
        // is where the guest goes on next, unless it unwinds to this frame or below.
        uint32_t lr = c.r[14];
        GuestFn fn = function_for(target, returning ? frame : nullptr);
        g_loops = &loop;
        fn(c);
        g_loops = loop.up;
        target = lr;
        if (g_unwinding) {
            g_unwinding = false;
            target = g_unwind_to;
        }
        returning = true;
    } while (target != frame->lr);
}

}  // namespace

LeaveLoop* leave_loops() { return g_loops; }
void set_leave_loops(LeaveLoop* loops) { g_loops = loops; }

void call_indirect(Cpu& c, uint32_t target) { function_for(target, nullptr)(c); }

void jump_indirect(Cpu& c, uint32_t target) { leave_for(c, target, false); }
void return_elsewhere(Cpu& c, uint32_t target) { leave_for(c, target, true); }

GuestFn jump_target(uint32_t target) {
    CacheSlot& slot = g_cache[(target >> 1) % kCacheSize];
    if (slot.fn && slot.target == target) return slot.fn;
    GuestFn fn = find_function(target);
    if (fn) slot = CacheSlot{target, fn};
    return fn;
}

void poll(Cpu& c) {
    c.budget = kBudget;
    if (g_poll_handler) g_poll_handler(c);
}

void unhandled(Cpu&, uint32_t addr, const char* reason) {
    guest_stop(kGuestFault, "[guest] unhandled instruction at 0x%08X: %s\n", addr, reason);
}

void set_poll_handler(void (*handler)(Cpu&)) { g_poll_handler = handler; }
void set_stop_handler(void (*handler)(int, const char*)) { g_stop_handler = handler; }

void guest_stop(int code, const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (g_stop_handler) g_stop_handler(code, message);
    fflush(stdout);
    fputs(message, stderr);
    fflush(stderr);
    exit(code);
}

}  // namespace kiln
