// Function exploration: reachable instructions, branch targets and jump tables.
#include "translator.h"

#include <deque>

namespace recomp {

namespace {

uint32_t bits(uint32_t w, int hi, int lo) { return (w >> lo) & ((2u << (hi - lo)) - 1); }

bool is_dp(uint32_t w) {  // data processing, not the multiply / extra load-store space
    return bits(w, 27, 26) == 0 && !(bits(w, 25, 25) == 0 && (w & 0x90) == 0x90);
}
bool is_compare_op(uint32_t w) { return bits(w, 24, 23) == 2; }  // TST, TEQ, CMP, CMN
bool is_extra_transfer(uint32_t w) {
    return bits(w, 27, 25) == 0 && (w & 0x90) == 0x90 && bits(w, 6, 5) != 0;
}
bool is_ldm_pc(uint32_t w) { return (w & 0x0E108000) == 0x08108000; }
bool is_bx(uint32_t w) { return (w & 0x0FFFFFF0) == 0x012FFF10; }
bool is_ldr_pc(uint32_t w) { return bits(w, 27, 26) == 1 && bits(w, 20, 20) && bits(w, 15, 12) == 15; }

bool writes_pc_dp(uint32_t w) {
    return bits(w, 27, 26) == 0 && bits(w, 15, 12) == 15 && is_dp(w) &&
           (w & 0x03BF0FFF) != 0x010F0000 && (w & 0x03B0FFF0) != 0x0120F000 &&
           (w & 0x03B0F000) != 0x0320F000 && !is_compare_op(w);
}

bool writes_reg(uint32_t w, uint32_t rm) {
    if (bits(w, 15, 12) != rm) return false;
    if (is_dp(w)) return !is_compare_op(w);
    if (bits(w, 27, 26) == 1) return bits(w, 20, 20);
    return is_extra_transfer(w) && bits(w, 20, 20);
}

// The word at addr without marking it read: the word before a jump is looked at for every
// jump, and only an instruction or a baked literal may count as code.
std::optional<uint32_t> peek32(const Module& m, uint32_t addr) {
    if (!m.holds(addr, 4)) return std::nullopt;
    const uint8_t* p = m.image.data() + (addr - m.base);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<uint32_t> Translator::manual_call_return(uint32_t addr) const {
    if (function.thumb) return std::nullopt;
    auto w = module.read32(addr);
    if (!w || bits(*w, 31, 28) == 15) return std::nullopt;
    bool reg_jump = (*w & 0x0FFFFFF0) == 0x01A0F000 || is_bx(*w);
    if (reg_jump && bits(*w, 3, 0) >= 14) return std::nullopt;
    bool b = bits(*w, 27, 24) == 10;
    // A table dispatch through the PC stays a switch.
    bool ldr = is_ldr_pc(*w) && !(bits(*w, 25, 25) && bits(*w, 19, 16) == 15);
    if (!reg_jump && !b && !ldr) return std::nullopt;
    // Both words under one condition: ARMv4T code calls a pointer only when it is not null as
    // "movne lr, pc" then "bxne rN", a call that returns to the next instruction when taken.
    auto p = peek32(module, addr - 4);
    if (!p || bits(*p, 31, 28) != bits(*w, 31, 28)) return std::nullopt;
    uint32_t ret;
    uint32_t imm = bits(*p, 7, 0), rot = 2 * bits(*p, 11, 8);
    imm = rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
    if ((*p & 0x0FFFFFFF) == 0x01A0E00F) ret = addr + 4;                  // MOV LR, PC
    else if ((*p & 0x0FFFF000) == 0x028FE000) ret = addr + 4 + imm;       // ADD LR, PC, #k (ADR)
    else if ((*p & 0x0FFFF000) == 0x024FE000) ret = addr + 4 - imm;       // SUB LR, PC, #k (ADR)
    else if ((*p & 0x0F7FF000) == 0x051FE000) {                           // LDR LR, =label
        uint32_t lit = bits(*p, 23, 23) ? addr + 4 + (*p & 0xFFF) : addr + 4 - (*p & 0xFFF);
        auto v = (lit & 3) == 0 ? peek32(module, lit) : std::nullopt;
        if (!v) return std::nullopt;
        ret = *v;
    } else {
        return std::nullopt;
    }
    // Only the next word, or code of this function, is a place this function goes on at.
    if (ret == addr + 4) return ret;
    if (ret < function.addr || ret >= function.end || (ret & 3) || !module.holds(ret, 4)) return std::nullopt;
    return ret;
}

bool Translator::is_manual_call(uint32_t addr) const { return manual_call_return(addr).has_value(); }

int Translator::switch_case_count(uint32_t addr, uint32_t rm) const {
    uint32_t dispatch_cond = bits(module.read32(addr).value_or(0), 31, 28);
    bool ls_or_le = dispatch_cond == 9 || dispatch_cond == 13;
    for (uint32_t k = 1; k <= 6; ++k) {
        uint32_t at = addr - 4 * k;
        auto w = module.read32(at);
        if (!w) break;
        if ((*w & 0x0FF0F000) != 0x03500000 || bits(*w, 19, 16) != rm) continue;
        bool accept;
        if (k == 1) {
            accept = ls_or_le;
        } else {
            bool index_intact = true, flags_intact = true, guarded = false;
            for (uint32_t q = at + 4; q != addr; q += 4) {
                uint32_t x = module.read32(q).value_or(0);
                uint32_t cond = bits(x, 31, 28);
                if ((cond == 8 || cond == 12) &&
                    ((x & 0x0F000000) == 0x0A000000 || is_ldm_pc(x))) {
                    if (flags_intact) guarded = true;
                    continue;
                }
                if (writes_reg(x, rm)) index_intact = false;
                // Only single and extra loads/stores are known to leave the flags alone.
                if (!(bits(x, 27, 26) == 1 || is_extra_transfer(x))) flags_intact = false;
            }
            accept = index_intact && (guarded || (ls_or_le && flags_intact));
        }
        if (accept) {
            uint32_t rot = 2 * bits(*w, 11, 8), imm = *w & 0xFF;
            uint32_t value = rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
            return value > 0x7FFFFFFFu ? -1 : int(value);
        }
    }
    int count = 0;
    while (count < 256) {
        auto w = module.read32(addr + 8 + 4 * count);
        if (!w || (*w >> 24) != 0xEA) break;
        ++count;
    }
    return count - 1;
}

namespace {

// The terminator scan of straight-line dispatch over `words` words from addr + 8.
int straight_line_scan(const Module& module, uint32_t addr, uint32_t stride, uint32_t words) {
    for (uint32_t i = 0; i < 4 * words; i += 4) {
        uint32_t w = module.read32(addr + 8 + i).value_or(0);
        bool ends = (bits(w, 27, 26) == 0 && bits(w, 15, 12) == 15) || is_ldr_pc(w) || is_bx(w) ||
                    bits(w, 27, 25) == 5 || is_ldm_pc(w);
        if (!ends) continue;
        if (i == 0 || bits(w, 31, 28) != 14) return -1;
        return int(i / stride);
    }
    return -1;
}

}  // namespace

int Translator::straight_line_cases(uint32_t addr, uint32_t stride) const {
    return straight_line_scan(module, addr, stride, 64);
}

Flow Translator::arm_flow(uint32_t addr, uint32_t insn) {
    Flow flow;
    uint32_t cond = bits(insn, 31, 28);
    bool conditional = cond != 14;
    auto in_range = [&](uint64_t t) { return t >= function.addr && t < function.end; };
    // A case or branch target that will be explored: inside the range, readable, aligned.
    auto explorable = [&](uint64_t t) {
        return in_range(t) && (t & 3) == 0 && module.holds(uint32_t(t), 4);
    };
    if (cond == 15) {
        flow.falls_through = (insn & 0x0D70F000) == 0x0550F000 || bits(insn, 27, 25) == 5;
        return flow;
    }
    // A jump with a return address set just before is a call; this function goes on there.
    if (std::optional<uint32_t> ret = manual_call_return(addr)) {
        flow.falls_through = conditional || *ret == addr + 4;
        if (*ret != addr + 4) flow.successors.push_back(*ret);
        return flow;
    }
    if (bits(insn, 27, 25) == 5) {
        if (bits(insn, 24, 24)) return flow;  // BL returns to the next instruction
        flow.falls_through = conditional;
        uint32_t target = addr + 8 + uint32_t(sign_extend(bits(insn, 23, 0), 24)) * 4;
        if (in_range(target)) flow.successors.push_back(target);
        return flow;
    }
    if (is_bx(insn)) {
        flow.falls_through = conditional;
        // BX PC jumps to the constant address + 8, staying in ARM state.
        if (bits(insn, 3, 0) == 15 && in_range(uint64_t(addr) + 8))
            flow.successors.push_back(addr + 8);
        return flow;
    }
    if (writes_pc_dp(insn)) {
        flow.falls_through = conditional;
        if ((insn & 0x03EF0F70) != 0x008F0100) return flow;
        uint32_t stride = bits(insn, 7, 7) ? 8 : 4;
        int n = -1;
        if (stride == 4) n = switch_case_count(addr, bits(insn, 3, 0));
        if (n < 0) n = straight_line_cases(addr, stride);
        // Unrolled code longer than 64 words (libgcc's division, whose index is pre-scaled
        // to 12-byte steps): every word up to the terminator is a case, as it is for the CPU.
        if (n < 0 && stride == 4) n = straight_line_scan(module, addr, 4, 256);
        if (n < 0) return flow;
        // Bounded like LDR tables: every case must be an explorable instruction.
        uint64_t first = uint64_t(addr) + 8, last = first + uint64_t(n) * stride;
        if (!explorable(first) || !explorable(last)) return flow;
        std::vector<uint32_t> cases;
        cases.reserve(size_t(n) + 1);
        for (uint64_t t = first; t <= last; t += stride) cases.push_back(uint32_t(t));
        flow.successors = cases;
        switches[addr] = std::move(cases);
        return flow;
    }
    if (is_ldr_pc(insn)) {
        flow.falls_through = conditional;
        if ((insn & 0x0FFFFFF0) == 0x079FF100) {
            int n = switch_case_count(addr, bits(insn, 3, 0));
            if (n < 0 || !module.holds(addr + 8, 4) ||
                uint64_t(addr) + 8 + (uint64_t(n) + 1) * 4 > uint64_t(module.base) + module.image.size())
                return flow;
            std::vector<uint32_t> cases;
            cases.reserve(size_t(n) + 1);
            for (int i = 0; i <= n; ++i) {
                auto t = module.read32(addr + 8 + 4 * uint32_t(i));
                if (!t || !explorable(*t)) return flow;
                cases.push_back(*t);
            }
            flow.successors = cases;
            switches[addr] = std::move(cases);
        } else if ((insn & 0x0F7FF000) == 0x051FF000) {
            // A literal-pool load into the PC is a branch to the loaded value; label it.
            uint32_t off = insn & 0xFFF;
            uint32_t lit = bits(insn, 23, 23) ? addr + 8 + off : addr + 8 - off;
            auto t = module.read32(lit);
            if (t && explorable(*t)) flow.successors.push_back(*t);
        }
        return flow;
    }
    if (is_ldm_pc(insn)) flow.falls_through = conditional;
    return flow;
}

Flow Translator::thumb_flow(uint32_t addr, uint16_t first, uint16_t second) {
    Flow flow;
    auto in_range = [&](uint32_t t) { return t >= function.addr && t < function.end; };
    if ((first >> 11) == 0x1E && second >= 0xF800) {
        uint32_t target = thumb_pair_target(addr, first, second);
        if (bl_is_jump(target)) {
            flow.falls_through = false;
            flow.successors.push_back(target);
        }
        return flow;
    }
    if ((first >> 12) == 0xD) {
        uint32_t cond = (first >> 8) & 0xF;
        if (cond == 15) return flow;
        if (cond == 14) {
            flow.falls_through = false;
            return flow;
        }
        uint32_t target = addr + 4 + uint32_t(sign_extend(first & 0xFF, 8)) * 2;
        if (in_range(target)) flow.successors.push_back(target);
        return flow;
    }
    if ((first >> 11) == 0x1C) {
        flow.falls_through = false;
        uint32_t target = addr + 4 + uint32_t(sign_extend(first & 0x7FF, 11)) * 2;
        if (in_range(target)) flow.successors.push_back(target);
        return flow;
    }
    if ((first & 0xFF80) == 0x4700 || ((first & 0xFC87) == 0x4487 && ((first >> 8) & 3) != 1) ||
        (first & 0xFF00) == 0xBD00)
        flow.falls_through = false;
    return flow;
}

bool Translator::inside_instruction(uint32_t addr) const {
    auto it = insns.lower_bound(addr);
    if (it == insns.begin()) return false;
    --it;
    return uint64_t(it->first) + it->second > addr;
}

void Translator::explore() {
    std::deque<uint32_t> work{function.addr};
    while (!work.empty()) {
        uint32_t a = work.front();
        work.pop_front();
        if (a < function.addr || a >= function.end || insns.count(a)) continue;
        // A target inside a decoded instruction (data that reads as a branch into the second
        // half of a BL pair) is no instruction start: the pair stays whole.
        if (inside_instruction(a)) continue;
        Flow flow;
        uint32_t len;
        if (function.thumb) {
            auto first = module.read16(a);
            if (!first) continue;
            auto second = module.read16(a + 2);
            len = ((*first >> 11) == 0x1E && second && (*second >> 13) == 7 && (*second & 0x800))
                      ? 4 : 2;
            flow = thumb_flow(a, *first, second.value_or(0));
        } else {
            auto insn = module.read32(a);
            if (!insn) continue;
            len = 4;
            flow = arm_flow(a, *insn);
        }
        insns[a] = len;
        // Reached first, such a half was decoded alone; the pair covers it now.
        if (len == 4) insns.erase(a + 2);
        if (flow.falls_through) work.push_back(a + len);
        for (uint32_t t : flow.successors) {
            labels.insert(t);
            work.push_back(t);
        }
    }
    if (function.thumb) return;
    saves_lr = false;
    for (const auto& [a, len] : insns) {
        uint32_t w = module.read32(a).value_or(0);
        if ((bits(w, 27, 25) == 4 && !bits(w, 20, 20) && (w & (1u << 14))) ||
            (bits(w, 27, 26) == 1 && !bits(w, 20, 20) && bits(w, 15, 12) == 14)) {
            saves_lr = true;
            break;
        }
    }
}

}  // namespace recomp
