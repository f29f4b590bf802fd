// A Thumb BL used as a jump: gcc reaches a label of a large function that a B cannot reach with
// a BL, LR having been saved by the prologue. Such a BL is a jump when nothing can use the
// return address it writes: on every path from its target, LR is written again (by a call or a
// MOV LR) or the function is left by POP {..., PC}, or by ARMv4T's POP {..., Rn}; BX Rn, before
// anything reads LR. What is popped there was pushed before the BL: its return address exists
// only in LR, and pushing it would read LR. Anything the walk cannot follow (leaving the
// function otherwise, a computed jump, an instruction not translated) counts as a read, so a
// routine that returns to the BL stays a call.
#include "translator.h"

#include <vector>

namespace recomp {

bool Translator::lr_unused_from(uint32_t start) const {
    // (address, low registers the POP just before it loaded when reached by falling through)
    std::vector<std::pair<uint32_t, uint32_t>> work{{start, 0}};
    std::set<std::pair<uint32_t, uint32_t>> seen;
    auto in_range = [&](uint32_t a) { return a >= function.addr && a < function.end; };
    while (!work.empty()) {
        auto [a, popped] = work.back();
        work.pop_back();
        if (!seen.insert({a, popped}).second) continue;
        std::optional<uint16_t> h = module.read16(a);
        if (!in_range(a) || !h) return false;
        uint16_t x = *h;
        uint32_t loads = 0;
        if (x >= 0xF000 && x < 0xF800) {  // BL/BLX pair: a call, LR written
            std::optional<uint16_t> second = module.read16(a + 2);
            if (second && (*second & 0xE800) == 0xE800) continue;
            return false;
        }
        if (x >= 0xE800) return false;  // a suffix on its own reads LR
        if (x >= 0xE000) {              // B
            uint32_t t = a + 4 + uint32_t(sign_extend(x & 0x7FF, 11)) * 2;
            if (!in_range(t)) return false;
            work.push_back({t, 0});
            continue;
        }
        if (x >= 0xD000) {
            uint32_t cond = (x >> 8) & 15;
            if (cond == 14) return false;
            if (cond != 15) {
                uint32_t t = a + 4 + uint32_t(sign_extend(x & 0xFF, 8)) * 2;
                if (!in_range(t)) return false;
                work.push_back({t, 0});
            }
        } else if (x >= 0xC000) {
            if ((x & 0xFF) == 0) return false;  // empty list: not translated
        } else if ((x & 0xFE00) == 0xB400) {
            if (x & 0x100) return false;        // PUSH {..., LR} reads it
        } else if ((x & 0xFE00) == 0xBC00) {
            if (x & 0x100) continue;            // POP {..., PC} leaves with what was saved
            loads = x & 0xFF;
        } else if (x >= 0xB000) {
            if ((x & 0xFF00) != 0xB000) return false;  // only the SP adjustment is translated
        } else if (x >= 0x4400 && x < 0x4800) {
            uint32_t op = (x >> 8) & 3, rd = (x & 7) | ((x >> 4) & 8), rs = (x >> 3) & 15;
            if (rs == 14) return false;                  // MOV, ADD, CMP, BX, BLX of LR
            if (op == 3) {
                if (x & 0x80) continue;                  // BLX Rm: a call, LR written
                if (popped >> rs & 1) continue;          // BX of what was just popped
                return false;                            // any other BX Rm leaves the function
            }
            if (op != 2 && rd == 14) return false;       // ADD, CMP read LR as Rd
            if (op != 1 && rd == 15) return false;       // a jump to a computed address
            if (op == 2 && rd == 14) continue;           // MOV LR, Rs
        }
        work.push_back({a + 2, loads});
    }
    return true;
}

bool Translator::bl_is_jump(uint32_t target) {
    if (!function.thumb || target <= function.addr || target >= function.end) return false;
    if (const Function* f = module.function_at(target); f && !f->entry) return false;
    auto [it, fresh] = bl_jumps.try_emplace(target, false);
    if (fresh) it->second = lr_unused_from(target);
    return it->second;
}

}  // namespace recomp
