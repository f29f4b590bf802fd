// Software interrupts: a host handler first, then the BIOS services the game's code calls.
#include <math.h>

#include "kiln/guest.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {

bool (*g_swi_handler)(Cpu&, uint32_t) = nullptr;

// CpuSet: r0 source, r1 destination, r2 count in bits 0-20, bit 24 fill, bit 26 words.
void cpu_set(Cpu& c) {
    uint32_t src = c.r[0], dst = c.r[1], count = c.r[2] & 0x1FFFFF;
    bool fill = c.r[2] & (1u << 24), words = c.r[2] & (1u << 26);
    uint32_t step = words ? 4 : 2;
    uint32_t value = words ? rd32(src) : rd16(src);
    for (uint32_t i = 0; i < count; ++i) {
        if (!fill) value = words ? rd32(src + i * step) : rd16(src + i * step);
        if (words) wr32(dst + i * step, value);
        else wr16(dst + i * step, value);
    }
}

// CpuFastSet: words only, the count rounded up to a multiple of eight.
void cpu_fast_set(Cpu& c) {
    uint32_t src = c.r[0], dst = c.r[1], count = ((c.r[2] & 0x1FFFFF) + 7) & ~7u;
    bool fill = c.r[2] & (1u << 24);
    uint32_t value = rd32(src);
    for (uint32_t i = 0; i < count; ++i) wr32(dst + i * 4, fill ? value : rd32(src + i * 4));
}

}  // namespace

void set_swi_handler(bool (*handler)(Cpu&, uint32_t)) { g_swi_handler = handler; }

void swi(Cpu& c, uint32_t number) {
    if (g_swi_handler && g_swi_handler(c, number)) return;
    switch (number) {
    case 0x03:  // WaitByLoop
    case 0x06:  // Halt
        c.budget = -1;
        poll(c);
        return;
    case 0x09: {  // Div: r0 / r1 -> r0 quotient, r1 remainder, r3 |quotient|
        int32_t n = int32_t(c.r[0]), d = int32_t(c.r[1]);
        if (d == 0) guest_stop(kGuestFault, "[guest] BIOS division by zero\n");
        int64_t q = int64_t(n) / d, r = int64_t(n) % d;
        c.r[0] = uint32_t(q);
        c.r[1] = uint32_t(r);
        c.r[3] = uint32_t(q < 0 ? -q : q);
        return;
    }
    case 0x0B: cpu_set(c); return;
    case 0x0C: cpu_fast_set(c); return;
    case 0x0D: {  // Sqrt: r0 = floor(sqrt(r0))
        uint32_t v = c.r[0], root = uint32_t(sqrt(double(v)));
        while (uint64_t(root) * root > v) --root;
        while (uint64_t(root + 1) * (root + 1) <= v) ++root;
        c.r[0] = root;
        return;
    }
    default: guest_stop(kGuestFault, "[guest] unsupported software interrupt 0x%02X\n", number);
    }
}

}  // namespace kiln
