#pragma once
// The guest CPU as the recompiled code sees it: registers, flags, memory and the services that
// leave translated code (indirect calls, software interrupts, coprocessor, status registers).
// Memory and flag helpers are inline: generated code calls them on nearly every instruction.
#include <setjmp.h>
#include <stdint.h>
#include <string.h>

namespace kiln {

struct Cpu {
    uint32_t r[16] = {};
    // Flags hold 0 or 1.
    uint32_t n = 0, z = 0, c = 0, v = 0, q = 0;
    int32_t budget = 0;
    // Everything of the CPSR but the flags: mode, I, F, T.
    uint32_t psr = 0x000000D3u;
    uint32_t spsr = 0;
    // Banked r13/r14 (and r8-r12 of FIQ) of the modes not running now, with their SPSRs.
    uint32_t bank_sp[6] = {}, bank_lr[6] = {}, bank_spsr[6] = {};
    uint32_t fiq_hi[5] = {}, usr_hi[5] = {};
};

using GuestFn = void (*)(Cpu&);

// ---- memory -----------------------------------------------------------------------------

namespace detail {
inline constexpr uint32_t kPageBits = 12;
inline constexpr uint32_t kPageMask = (1u << kPageBits) - 1;
// Host pointer of every mapped 4 KiB guest page, null where the slow path decides.
extern uint8_t* g_pages[1u << (32 - kPageBits)];
// Main RAM's first 4 MiB, read and written without the page table while no TCM covers any
// of it (g_ram_span is then 4 MiB, else 0).
inline constexpr uint32_t kRamBase = 0x02000000u;
extern uint8_t g_ram[];  // 4 MiB; no bound here, so that constant guest addresses raise no warnings
extern uint32_t g_ram_span;
uint32_t slow_read(uint32_t addr, int size);
void slow_write(uint32_t addr, uint32_t value, int size);
}  // namespace detail

inline uint8_t rd8(uint32_t a) {
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] return detail::g_ram[a - detail::kRamBase];
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) return p[a & detail::kPageMask];
    return uint8_t(detail::slow_read(a, 1));
}

// The bus ignores the low address bits of halfword and word accesses.
inline uint32_t rd16(uint32_t a) {
    a &= ~1u;
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] {
        uint16_t v;
        memcpy(&v, detail::g_ram + (a - detail::kRamBase), 2);
        return v;
    }
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) {
        uint16_t v;
        memcpy(&v, p + (a & detail::kPageMask), 2);
        return v;
    }
    return detail::slow_read(a, 2);
}

inline uint32_t rd32(uint32_t a) {
    a &= ~3u;
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] {
        uint32_t v;
        memcpy(&v, detail::g_ram + (a - detail::kRamBase), 4);
        return v;
    }
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) {
        uint32_t v;
        memcpy(&v, p + (a & detail::kPageMask), 4);
        return v;
    }
    return detail::slow_read(a, 4);
}

inline uint32_t ror32(uint32_t v, uint32_t n) { return (v >> (n & 31)) | (v << ((32 - n) & 31)); }

// LDR and SWP of a misaligned address read the aligned word rotated by the byte offset.
inline uint32_t ldr32(uint32_t a) { return ror32(rd32(a), (a & 3u) * 8); }

inline void wr8(uint32_t a, uint32_t v) {
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] { detail::g_ram[a - detail::kRamBase] = uint8_t(v); return; }
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) { p[a & detail::kPageMask] = uint8_t(v); return; }
    detail::slow_write(a, v & 0xFFu, 1);
}

inline void wr16(uint32_t a, uint32_t v) {
    a &= ~1u;
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] {
        uint16_t h = uint16_t(v);
        memcpy(detail::g_ram + (a - detail::kRamBase), &h, 2);
        return;
    }
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) {
        uint16_t h = uint16_t(v);
        memcpy(p + (a & detail::kPageMask), &h, 2);
        return;
    }
    detail::slow_write(a, v & 0xFFFFu, 2);
}

inline void wr32(uint32_t a, uint32_t v) {
    a &= ~3u;
    if (a - detail::kRamBase < detail::g_ram_span) [[likely]] { memcpy(detail::g_ram + (a - detail::kRamBase), &v, 4); return; }
    if (uint8_t* p = detail::g_pages[a >> detail::kPageBits]) { memcpy(p + (a & detail::kPageMask), &v, 4); return; }
    detail::slow_write(a, v, 4);
}

// ---- flags and arithmetic ---------------------------------------------------------------

inline void set_nz(Cpu& c, uint32_t v) {
    c.n = v >> 31;
    c.z = v == 0;
}

// a + b (+ carry) with N, Z, C, V as ADD (ADC) sets them.
inline uint32_t add_flags(Cpu& c, uint32_t a, uint32_t b) {
    uint32_t res = a + b;
    c.n = res >> 31;
    c.z = res == 0;
    c.c = res < a;
    c.v = (~(a ^ b) & (a ^ res)) >> 31;
    return res;
}
inline uint32_t add_flags(Cpu& c, uint32_t a, uint32_t b, uint32_t carry) {
    uint64_t wide = uint64_t(a) + b + (carry & 1u);
    uint32_t res = uint32_t(wide);
    c.n = res >> 31;
    c.z = res == 0;
    c.c = uint32_t(wide >> 32);
    c.v = (~(a ^ b) & (a ^ res)) >> 31;
    return res;
}

// a - b (SUB, CMP) and a - b - 1 + carry (SBC), flags as the CPU sets them; C means no borrow.
inline uint32_t sub_flags(Cpu& c, uint32_t a, uint32_t b) {
    uint32_t res = a - b;
    c.n = res >> 31;
    c.z = res == 0;
    c.c = a >= b;
    c.v = ((a ^ b) & (a ^ res)) >> 31;
    return res;
}
inline uint32_t sub_flags(Cpu& c, uint32_t a, uint32_t b, uint32_t carry) {
    return add_flags(c, a, ~b, carry);
}

inline uint32_t qadd(Cpu& c, uint32_t a, uint32_t b) {
    int64_t s = int64_t(int32_t(a)) + int32_t(b);
    if (s > INT32_MAX) { c.q = 1; return 0x7FFFFFFFu; }
    if (s < INT32_MIN) { c.q = 1; return 0x80000000u; }
    return uint32_t(s);
}

inline uint32_t qsub(Cpu& c, uint32_t a, uint32_t b) {
    int64_t s = int64_t(int32_t(a)) - int32_t(b);
    if (s > INT32_MAX) { c.q = 1; return 0x7FFFFFFFu; }
    if (s < INT32_MIN) { c.q = 1; return 0x80000000u; }
    return uint32_t(s);
}

inline uint32_t clz32(uint32_t v) { return v ? uint32_t(__builtin_clz(v)) : 32u; }

// Shifts by a register: the bottom byte of the amount counts.
inline uint32_t lsl_reg(uint32_t v, uint32_t s) { s &= 0xFFu; return s < 32 ? v << s : 0u; }
inline uint32_t lsr_reg(uint32_t v, uint32_t s) { s &= 0xFFu; return s < 32 ? v >> s : 0u; }
inline uint32_t asr_reg(uint32_t v, uint32_t s) {
    s &= 0xFFu;
    return uint32_t(int32_t(v) >> (s < 32 ? s : 31));
}
inline uint32_t ror_reg(uint32_t v, uint32_t s) { return ror32(v, s & 31u); }

// The same, also setting C to the shifter carry-out (unchanged for an amount of 0).
inline uint32_t lsl_reg_c(Cpu& c, uint32_t v, uint32_t s) {
    s &= 0xFFu;
    if (s == 0) return v;
    if (s < 32) { c.c = (v >> (32 - s)) & 1u; return v << s; }
    c.c = s == 32 ? (v & 1u) : 0u;
    return 0;
}
inline uint32_t lsr_reg_c(Cpu& c, uint32_t v, uint32_t s) {
    s &= 0xFFu;
    if (s == 0) return v;
    if (s < 32) { c.c = (v >> (s - 1)) & 1u; return v >> s; }
    c.c = s == 32 ? (v >> 31) : 0u;
    return 0;
}
inline uint32_t asr_reg_c(Cpu& c, uint32_t v, uint32_t s) {
    s &= 0xFFu;
    if (s == 0) return v;
    if (s < 32) { c.c = (v >> (s - 1)) & 1u; return uint32_t(int32_t(v) >> s); }
    c.c = v >> 31;
    return uint32_t(int32_t(v) >> 31);
}
inline uint32_t ror_reg_c(Cpu& c, uint32_t v, uint32_t s) {
    s &= 0xFFu;
    if (s == 0) return v;
    s &= 31u;
    if (s == 0) { c.c = v >> 31; return v; }
    c.c = (v >> (s - 1)) & 1u;
    return ror32(v, s);
}

// ---- leaving translated code ------------------------------------------------------------

// Every translated function keeps, for as long as it runs, the return address it was entered
// with (LR), linked to its caller's. A function comes back natively only when the guest goes on
// at that address: every return, and the return after a tail call, compares the two
// (KILN_RETURN); a jump to that address (a pop into a register then "bx") is a return too.
//
// The frame is linked lazily: g_guest_frame points to it while a call the function makes runs
// (each call in generated code links it first: KILN_CALL, KILN_CALL_INDIRECT, KILN_SETJMP, and
// the slow paths of KILN_RETURN, KILN_JUMP and KILN_TAIL), so a frame's `up` is the frame of the
// function that called it, and the runtime sees the calling function's frame. A function that
// linked its frame puts back, on leaving, the g_guest_frame it was entered with; one that calls
// nothing, as each step of a chain of tail calls, never writes it.
struct GuestFrame {
    uint32_t lr;
    GuestFrame* up;
};
inline thread_local GuestFrame* g_guest_frame = nullptr;

// The frame of a running translated function, and what it puts back when the function leaves
// (by any way out of KILN_ENTER's scope) if it linked the frame.
struct GuestFrameScope {
    GuestFrame frame;
    bool linked = false;
    bool holds_jump_point = false;  // a setjmp call of the function keeps its jump point here
    explicit GuestFrameScope(const Cpu& c) : frame{c.r[14], g_guest_frame} {}
    ~GuestFrameScope() {
        if (linked) g_guest_frame = frame.up;
    }
    GuestFrame* link() {
        linked = true;
        return g_guest_frame = &frame;
    }
    GuestFrameScope(const GuestFrameScope&) = delete;
    GuestFrameScope& operator=(const GuestFrameScope&) = delete;
};

// A translated function reads
//
//     void fn(kiln::Cpu& c) {
//         KILN_ENTER(addr);
//         ... the body: returns, KILN_RETURN, KILN_JUMP, KILN_TAIL(callee), KILN_CALL ...
//         KILN_END();
//         KILN_TAIL_TO(callee);   // one for each function the body tail-calls
//     }
//
// KILN_ENTER opens the scope that holds the function's frame, KILN_END closes it. A guest tail
// call (or a computed jump, or a return, to another function's start) that leaves the function
// with LR still holding the address it was entered to return to, as every compiler-made tail
// call does, is the callee taking over the function's frame: the callee returns there for both.
// Such a jump leaves the scope for a label after KILN_END that calls the callee; where the host
// compiler guarantees tail calls (clang's musttail), the callee then runs in the native frame of
// the function, and a chain of any length uses constant native stack. Elsewhere the call still
// nests (g++ makes it a tail call from -O2), but nothing waits for it to return. Where LR was
// changed, the callee returns to the changed LR, and the function checks that return after it
// as any other.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::musttail)
#define KILN_GUARANTEED_TAIL_CALLS 1
#define KILN_TAIL_CALL(fn) [[clang::musttail]] return fn(c)
#endif
#endif
#ifndef KILN_TAIL_CALL
#define KILN_GUARANTEED_TAIL_CALLS 0
#define KILN_TAIL_CALL(fn) \
    do { \
        fn(c); \
        return; \
    } while (0)
#endif

// First statement of every translated function.
#define KILN_ENTER(addr) \
    ::kiln::GuestFn kiln_next_ = nullptr; \
    { \
        ::kiln::GuestFrameScope kiln_frame_(c); \
        (void)(addr)

// After the body: the end of the frame's scope, then the hand-over to a computed target.
#define KILN_END() \
    } \
    return; \
    kiln_hand_over_: __attribute__((unused)); \
    KILN_TAIL_CALL(kiln_next_)

#define KILN_TAIL_TO(fn) \
    kiln_tail_##fn: \
    KILN_TAIL_CALL(fn)

#define KILN_LINK_() kiln_frame_.link()

// A call of the translated function fn, LR already set.
#define KILN_CALL(fn) (KILN_LINK_(), fn(c))
// A call of the code at a computed address (bit 0 set: Thumb), LR already set.
#define KILN_CALL_INDIRECT(target) (KILN_LINK_(), ::kiln::call_indirect(c, (target)))

// The function hands its frame over: LR is the address it was entered to return to, and no
// setjmp call of it keeps a jump point in its native frame.
#define KILN_HANDS_OVER_() (c.r[14] == kiln_frame_.frame.lr && !kiln_frame_.holds_jump_point)

// The running function leaves for `to` by a return: natively when `to` is the address it was
// entered to return to; when a function starts at `to` and the frame can be handed over, by
// running it in this function's place; else through return_elsewhere.
#define KILN_RETURN(to) \
    do { \
        const uint32_t kiln_to_ = (to); \
        if (__builtin_expect(kiln_to_ != kiln_frame_.frame.lr, 0)) { \
            if (KILN_HANDS_OVER_() && (kiln_next_ = ::kiln::jump_target(kiln_to_))) goto kiln_hand_over_; \
            KILN_LINK_(); \
            ::kiln::return_elsewhere(c, kiln_to_); \
        } \
        return; \
    } while (0)

// A computed jump to `to`: a function that starts there runs in this function's place when the
// frame can be handed over; else jump_indirect.
#define KILN_JUMP(to) \
    do { \
        const uint32_t kiln_to_ = (to); \
        if (kiln_to_ != kiln_frame_.frame.lr && KILN_HANDS_OVER_() && (kiln_next_ = ::kiln::jump_target(kiln_to_))) \
            goto kiln_hand_over_; \
        KILN_LINK_(); \
        ::kiln::jump_indirect(c, kiln_to_); \
        return; \
    } while (0)

// A tail call of the translated function fn: fn takes the frame over (KILN_TAIL_TO(fn) follows
// KILN_END), or, with LR changed, runs as a call whose return is then checked.
#define KILN_TAIL(fn) \
    do { \
        if (KILN_HANDS_OVER_()) goto kiln_tail_##fn; \
        const uint32_t kiln_lr_ = c.r[14]; \
        KILN_CALL(fn); \
        KILN_RETURN(kiln_lr_); \
    } while (0)

// A guest setjmp returns a second time when longjmp runs, from frames further down, into the
// function that called it. The host can only come back into a frame that is still running, so
// the generated call of a function hooked as setjmp takes its host jump point right there, in
// the calling function's frame, and hle_setjmp (kiln/long_jump.h) keeps it with the guest
// buffer. hle_longjmp comes back past the call with the C library's longjmp, so the host
// frames in between may end without their destructors running.
struct JumpPoint {
    jmp_buf buf;
    GuestFrame* frame;   // the calling function's
};
inline thread_local JumpPoint* g_setjmp_point = nullptr;  // for the hook being called

#define KILN_SETJMP(fn) \
    do { \
        ::kiln::JumpPoint kiln_jump_; \
        kiln_frame_.holds_jump_point = true; \
        kiln_jump_.frame = KILN_LINK_(); \
        if (setjmp(kiln_jump_.buf) == 0) { \
            ::kiln::g_setjmp_point = &kiln_jump_; \
            fn(c); \
        } \
    } while (0)

// Runs when the budget ran out at a backward branch: refills it and serves pending events.
void poll(Cpu& c);

// Runs the translated guest code at target (bit 0 set: Thumb) until it returns.
void call_indirect(Cpu& c, uint32_t target);

// The running function leaves for target, by a computed jump (jump_indirect) or by a return to
// an address other than the one it was entered to return to (return_elsewhere). Comes back once
// the guest goes on at that address; until then runs the function at target, then the one at
// the address that function returned to (LR when it was entered), and so on. When that code
// goes on where a frame further down was entered to return to, and each frame above it was run
// by such a loop of the frame below, they all come back natively to it. Stops the program where
// no translated function starts.
void jump_indirect(Cpu& c, uint32_t target);
void return_elsewhere(Cpu& c, uint32_t target);
// The translated function that starts at target (bit 0 set: Thumb), null where none does: the
// function a frame is handed over to (KILN_RETURN, KILN_JUMP).
GuestFn jump_target(uint32_t target);

// An instruction the recompiler could not translate: reported, and the program stops.
void unhandled(Cpu& c, uint32_t addr, const char* reason);

void swi(Cpu& c, uint32_t number);
uint32_t mrc(Cpu& c, uint32_t cp, uint32_t op1, uint32_t crn, uint32_t crm, uint32_t op2);
void mcr(Cpu& c, uint32_t cp, uint32_t op1, uint32_t value, uint32_t crn, uint32_t crm, uint32_t op2);

uint32_t cpsr_read(Cpu& c);
uint32_t spsr_read(Cpu& c);
void cpsr_write(Cpu& c, uint32_t value, uint32_t mask);
void spsr_write(Cpu& c, uint32_t value, uint32_t mask);
// CPSR = SPSR of the current mode; c.r[15] holds the return target, and afterwards has bit 0
// set when the restored state is Thumb. Stops the program in a mode without an SPSR.
void exception_return(Cpu& c);

}  // namespace kiln
