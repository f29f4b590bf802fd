// Status registers: CPSR and SPSR reads and masked writes, mode changes with the banked
// registers, and the return from an exception.
#include "kiln/guest.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {

constexpr uint32_t kFlagBits = 0xF8000000u;  // N Z C V Q

// Bank of a mode: 0 user/system, 1 FIQ, 2 IRQ, 3 supervisor, 4 abort, 5 undefined.
int bank_of(uint32_t mode) {
    switch (mode & 0x1F) {
    case 0x11: return 1;
    case 0x12: return 2;
    case 0x13: return 3;
    case 0x17: return 4;
    case 0x1B: return 5;
    default: return 0;
    }
}

void switch_mode(Cpu& c, uint32_t new_mode) {
    int from = bank_of(c.psr), to = bank_of(new_mode);
    c.psr = (c.psr & ~0x1Fu) | (new_mode & 0x1F);
    if (from == to) return;
    c.bank_sp[from] = c.r[13];
    c.bank_lr[from] = c.r[14];
    c.bank_spsr[from] = c.spsr;
    if (from == 1 || to == 1) {
        uint32_t* save = from == 1 ? c.fiq_hi : c.usr_hi;
        uint32_t* load = to == 1 ? c.fiq_hi : c.usr_hi;
        for (int i = 0; i < 5; ++i) {
            save[i] = c.r[8 + i];
            c.r[8 + i] = load[i];
        }
    }
    c.r[13] = c.bank_sp[to];
    c.r[14] = c.bank_lr[to];
    c.spsr = c.bank_spsr[to];
}

void write_psr(Cpu& c, uint32_t value, uint32_t mask, bool with_t) {
    if (mask & 0xFF000000u) {
        c.n = value >> 31 & 1;
        c.z = value >> 30 & 1;
        c.c = value >> 29 & 1;
        c.v = value >> 28 & 1;
        c.q = value >> 27 & 1;
    }
    // User mode may change the flags only.
    if ((c.psr & 0x1F) == 0x10) return;
    uint32_t keep = kFlagBits | (with_t ? 0u : 0x20u) | 0x1Fu;
    uint32_t other = mask & ~keep & 0x07FFFFFFu;
    c.psr = (c.psr & ~other) | (value & other);
    if (mask & 0xFFu) switch_mode(c, value & 0x1F);
}

}  // namespace

uint32_t cpsr_read(Cpu& c) {
    return c.n << 31 | c.z << 30 | c.c << 29 | c.v << 28 | c.q << 27 | (c.psr & 0x07FFFFFFu);
}

uint32_t spsr_read(Cpu& c) { return c.spsr; }

void cpsr_write(Cpu& c, uint32_t value, uint32_t mask) { write_psr(c, value, mask, false); }

void spsr_write(Cpu& c, uint32_t value, uint32_t mask) {
    if (bank_of(c.psr) == 0) return;  // user and system mode have no SPSR
    c.spsr = (c.spsr & ~mask) | (value & mask);
}

void exception_return(Cpu& c) {
    // The CPU gives such a return no defined result, so none is made up.
    if (bank_of(c.psr) == 0)
        guest_stop(kGuestFault, "[guest] exception return to 0x%08X in %s mode, which has no SPSR\n",
                   c.r[15], (c.psr & 0x1F) == 0x1F ? "system" : "user");
    write_psr(c, c.spsr, 0xFFFFFFFFu, true);
    // The restored T bit names the state the guest goes on in; bit 0 carries it from here.
    c.r[15] = (c.psr & 0x20u) ? (c.r[15] | 1u) : (c.r[15] & ~3u);
}

void cpu_reset(Cpu& c, uint32_t mode) {
    c = Cpu{};
    c.psr = (mode & 0x1F) | ((mode & 0x1F) == 0x10 ? 0u : 0xC0u);
    c.budget = 0x100000;
}

}  // namespace kiln
