// Thumb loads and stores, address computations, stack adjustment, PUSH/POP and LDMIA/STMIA.
#include <bit>

#include "thumb_formats.h"

namespace recomp {

namespace {

// The word-aligned program counter that PC-relative forms read.
uint32_t pc_base(uint32_t addr) { return (addr + 4) & ~3u; }

std::string low(uint32_t r) { return "c.r[" + std::to_string(r) + "]"; }

// A load: "<rd> = <pre><address><post>"; a store: "<pre><address><mid><rd><post>".
struct Access {
    // A load assigns to the register; a store passes it as the last argument after mid, which
    // loads leave empty.
    bool load;
    const char* pre;
    const char* mid;   // stores: between the address and the register
    const char* post;
};

// Register-offset forms by bits 9-11.
const Access kRegForms[8] = {
    {false, "wr32(", ", ", ");"},
    {false, "wr16(", ", uint16_t(", "));"},
    {false, "wr8(", ", uint8_t(", "));"},
    {true, "uint32_t(int32_t(int8_t(rd8(", "", "))));"},
    {true, "ldr32(", "", ");"},
    {true, "rd16(", "", ");"},
    {true, "rd8(", "", ");"},
    {true, "uint32_t(int32_t(int16_t(rd16(", "", "))));"},
};
// The immediate-offset templates match the register-offset entries and are picked by the load bit.
const Access kLoad32 = {true, "ldr32(", "", ");"}, kStore32 = {false, "wr32(", ", ", ");"};
const Access kLoad8 = {true, "rd8(", "", ");"}, kStore8 = {false, "wr8(", ", uint8_t(", "));"};
const Access kLoad16 = {true, "rd16(", "", ");"}, kStore16 = {false, "wr16(", ", uint16_t(", "));"};

// For kStore16, rd 2 and address "c.r[1] + X", this gives "wr16(c.r[1] + X, uint16_t(c.r[2]));".
std::string access(const Access& a, uint32_t rd, const std::string& address) {
    if (a.load) return low(rd) + " = " + a.pre + address + a.post;
    return a.pre + address + a.mid + low(rd) + a.post;
}

std::string offset_address(uint32_t rb, uint32_t offset) {
    return low(rb) + " + " + hex32(offset);
}

}  // namespace

std::string thumb_literal_load(const Translator& t, uint32_t addr, uint16_t h) {
    std::string rd = low((h >> 8) & 7);
    // For addr 0x02000002 and offset byte 1, pc_base gives 0x02000004, so at is 0x02000008; a word
    // readable now becomes a constant, else rd32 reads it at run time.
    uint32_t at = pc_base(addr) + (h & 0xFF) * 4u;
    if (auto v = t.module.read32(at)) return rd + " = " + hex32(*v) + ";";
    return rd + " = rd32(" + hex32(at) + ");";
}

std::string thumb_load_store(uint16_t h) {
    uint32_t rd = h & 7, rb = (h >> 3) & 7, imm5 = (h >> 6) & 31;
    bool load = h & 0x0800;
    // The ranges are 0x5000-0x5FFF register offset, 0x6000 word (imm5 times 4), 0x7000 byte,
    // 0x8000 halfword (times 2), then SP-relative words up to 1020; bit 11 marks loads.
    if (h < 0x6000)
        return access(kRegForms[(h >> 9) & 7], rd, low(rb) + " + " + low((h >> 6) & 7));
    if (h < 0x7000) return access(load ? kLoad32 : kStore32, rd, offset_address(rb, imm5 * 4));
    if (h < 0x8000) return access(load ? kLoad8 : kStore8, rd, offset_address(rb, imm5));
    if (h < 0x9000) return access(load ? kLoad16 : kStore16, rd, offset_address(rb, imm5 * 2));
    return access(load ? kLoad32 : kStore32, (h >> 8) & 7, offset_address(13, (h & 0xFF) * 4u));
}

std::string thumb_address(uint32_t addr, uint16_t h) {
    std::string rd = low((h >> 8) & 7);
    uint32_t off = (h & 0xFF) * 4u;
    // Bit 11 selects SP; the PC form folds into a constant.
    if (h & 0x0800) return rd + " = c.r[13] + " + hex32(off) + ";";
    return rd + " = " + hex32(pc_base(addr) + off) + ";";
}

std::string thumb_misc(Translator& t, uint32_t addr, uint16_t h) {
    // Bit 7 selects subtraction; the 7-bit immediate times 4 reaches at most 508.
    if ((h & 0xFF00) == 0xB000)
        return std::string("c.r[13] ") + ((h & 0x80) ? '-' : '+') + "= " + hex32((h & 0x7F) * 4u) +
               ";";
    // Only 0xB4xx, 0xB5xx, 0xBCxx and 0xBDxx pass: push or pop, with bit 8 adding LR or PC.
    if ((h & 0xF600) != 0xB400) return t.unhandled(addr, "thumb misc encoding");
    bool with_r = h & 0x0100;
    // For 0xB5F0, r4-r7 plus LR make five words, so m is 20.
    std::string m = std::to_string((std::popcount(uint32_t(h & 0xFF)) + (with_r ? 1 : 0)) * 4);
    std::string s;
    if (h & 0x0800) {
        // Pop reads upward from the old SP, and a popped PC is returned to last.
        s = "{ uint32_t a = c.r[13]; c.r[13] = a + " + m + ";";
        for (uint32_t i = 0; i < 8; ++i)
            if (h & (1u << i)) s += " " + low(i) + " = rd32(a); a += 4;";
        if (with_r) s += " " + t.return_to("rd32(a)");
    } else {
        // Push lowers SP first, then stores ascending, so the lowest register lands at the new SP
        // and LR on top.
        s = "{ uint32_t a = c.r[13] - " + m + "; c.r[13] = a;";
        for (uint32_t i = 0; i < 8; ++i)
            if (h & (1u << i)) s += " wr32(a, " + low(i) + "); a += 4;";
        if (with_r) s += " wr32(a, c.r[14]);";
    }
    return s + " }";
}

std::string thumb_block(Translator& t, uint32_t addr, uint16_t h) {
    uint32_t rb = (h >> 8) & 7, list = h & 0xFF;
    if (list == 0) return t.unhandled(addr, "thumb ldm/stm with empty list");
    std::string s = "{ uint32_t a = " + low(rb) + ";";
    if (h & 0x0800) {
        // A base register in the list is loaded, not written back.
        if (!(list & (1u << rb)))
            s += " " + low(rb) + " = a + " + std::to_string(4 * std::popcount(list)) + ";";
        for (uint32_t i = 0; i < 8; ++i)
            if (list & (1u << i)) s += " " + low(i) + " = rd32(a); a += 4;";
    } else {
        // Stores come before the writeback, so a listed base is stored with its original value.
        for (uint32_t i = 0; i < 8; ++i)
            if (list & (1u << i)) s += " wr32(a, " + low(i) + "); a += 4;";
        s += " " + low(rb) + " = a;";
    }
    return s + " }";
}

}  // namespace recomp
