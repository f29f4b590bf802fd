// Software interrupts: a host handler first, then the BIOS services the game's code calls
// (waits go to the poll handler, which serves the host's events and interrupts).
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

// LZ77UnComp: r0 source (header: bits 4-7 type 1, bits 8-31 size), r1 destination. Each flag
// byte covers eight blocks, high bit first: 0 a literal byte, 1 a copy of 3-18 bytes from 1-4096
// bytes back.
void lz77_uncomp(Cpu& c) {
    uint32_t src = c.r[0], dst = c.r[1];
    uint32_t header = rd32(src), size = header >> 8, done = 0;
    src += 4;
    while (done < size) {
        uint32_t flags = rd8(src++);
        for (int k = 0; k < 8 && done < size; ++k, flags <<= 1) {
            if (!(flags & 0x80)) {
                wr8(dst + done++, rd8(src++));
                continue;
            }
            uint32_t b0 = rd8(src), b1 = rd8(src + 1);
            src += 2;
            uint32_t len = (b0 >> 4) + 3, back = ((b0 & 15) << 8 | b1) + 1;
            for (uint32_t i = 0; i < len && done < size; ++i, ++done) wr8(dst + done, rd8(dst + done - back));
        }
    }
}

// RLUnComp: flag bit 7 set, (bits 0-6) + 3 copies of the next byte; clear, (bits 0-6) + 1 literals.
void rl_uncomp(Cpu& c) {
    uint32_t src = c.r[0], dst = c.r[1];
    uint32_t size = rd32(src) >> 8, done = 0;
    src += 4;
    while (done < size) {
        uint32_t flag = rd8(src++);
        if (flag & 0x80) {
            uint32_t value = rd8(src++);
            for (uint32_t i = 0; i < (flag & 0x7F) + 3 && done < size; ++i) wr8(dst + done++, value);
        } else {
            for (uint32_t i = 0; i < (flag & 0x7F) + 1 && done < size; ++i) wr8(dst + done++, rd8(src++));
        }
    }
}

}  // namespace

void set_swi_handler(bool (*handler)(Cpu&, uint32_t)) { g_swi_handler = handler; }

void swi(Cpu& c, uint32_t number) {
    if (g_swi_handler && g_swi_handler(c, number)) return;
    switch (number) {
    case 0x03:  // WaitByLoop
    case 0x04:  // IntrWait
    case 0x05:  // VBlankIntrWait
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
    case 0x11:  // LZ77UnCompWram
    case 0x12: lz77_uncomp(c); return;  // LZ77UnCompVram: the same bytes, written in halfwords
    case 0x14:  // RLUnCompWram
    case 0x15: rl_uncomp(c); return;
    default: guest_stop(kGuestFault, "[guest] unsupported software interrupt 0x%02X\n", number);
    }
}

}  // namespace kiln
