// Which returns of a function go back to the address it was entered with. A return is a plain
// native `return;` only when the walk proves it: BX LR / MOV PC, LR while LR still holds the
// entry value, or a pop into the PC of the stack word where that value was pushed. Every other
// return (LR added to, moved from another register, loaded from a buffer; a popped word that
// was not the entry LR) is checked at run time through call_indirect.
//
// The walk follows every explored instruction with what each register holds: the entry LR, the
// entry SP plus a known offset, or something else, and which stack words (by offset from the
// entry SP) hold the entry LR. Paths merge by keeping only what they agree on, so a value is
// "the entry LR" only when it is so on every path. An instruction that writes a register it
// does not model makes it unknown. Calls keep r4-r11 and SP, as the procedure call standard
// has them; stores through pointers not known to be stack addresses are taken to miss the
// saved LR (a stack overrun is no computed return).
#include <bit>
#include <deque>
#include <map>

#include "translator.h"

namespace recomp {

namespace {

enum class Kind : uint8_t { Other, EntryLr, Stack };

struct Value {
    Kind kind = Kind::Other;
    int32_t off = 0;  // Stack: offset from the entry SP
    bool operator==(const Value&) const = default;
};

struct State {
    Value r[16];
    std::set<int32_t> lr_slots;  // stack words holding the entry LR
    bool operator==(const State&) const = default;
};

constexpr Value kOther{};

uint32_t bits(uint32_t w, int hi, int lo) { return (w >> lo) & ((2u << (hi - lo)) - 1); }

Value stack_at(const Value& base, int64_t delta) {
    if (base.kind != Kind::Stack) return kOther;
    return Value{Kind::Stack, int32_t(base.off + delta)};
}

State merge(const State& a, const State& b) {
    State m;
    for (int i = 0; i < 16; ++i) m.r[i] = a.r[i] == b.r[i] ? a.r[i] : kOther;
    for (int32_t s : a.lr_slots)
        if (b.lr_slots.count(s)) m.lr_slots.insert(s);
    return m;
}

struct Walk {
    State s;

    // A word stored at `at` (a Stack value, or anything else: a store the walk cannot place).
    void store_word(const Value& at, const Value& v) {
        if (at.kind != Kind::Stack) return;
        if (v.kind == Kind::EntryLr && (at.off & 3) == 0) s.lr_slots.insert(at.off);
        else erase_bytes(at.off, 4);
    }
    void erase_bytes(int32_t off, int32_t len) {
        for (int32_t w = off & ~3; w < off + len; w += 4) s.lr_slots.erase(w);
    }
    void store_part(const Value& at, int32_t len) {
        if (at.kind == Kind::Stack) erase_bytes(at.off, len);
    }
    Value load_word(const Value& at) const {
        if (at.kind == Kind::Stack && (at.off & 3) == 0 && s.lr_slots.count(at.off)) return {Kind::EntryLr, 0};
        return kOther;
    }
    // The stack word at `at` holds the entry LR.
    bool holds_lr(const Value& at) const { return load_word(at).kind == Kind::EntryLr; }

    void call() {
        for (int r : {0, 1, 2, 3, 12, 14}) s.r[r] = kOther;
        // The callee's own frame lies below SP and overwrites what was left there.
        if (s.r[13].kind == Kind::Stack) {
            int32_t sp = s.r[13].off;
            std::erase_if(s.lr_slots, [sp](int32_t slot) { return slot < sp; });
        }
    }
    // A store or push through an SP the walk lost may land on any saved word.
    void store_unknown_stack() { s.lr_slots.clear(); }

    // Registers r0-r7 (Thumb) or r0-r15 of `list` loaded upward from `at`.
    void load_list(uint32_t list, Value at) {
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            if (i != 15) s.r[i] = load_word(at);
            at = stack_at(at, 4);
        }
    }
    void store_list(uint32_t list, Value at, const Value* regs) {
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            store_word(at, regs[i]);
            at = stack_at(at, 4);
        }
    }
};

}  // namespace

void Translator::find_checked_returns() {
    checked_returns.clear();
    if (insns.empty()) return;
    std::map<uint32_t, State> in;
    State entry;
    entry.r[13] = {Kind::Stack, 0};
    entry.r[14] = {Kind::EntryLr, 0};
    in[function.addr] = entry;
    std::deque<uint32_t> work{function.addr};
    std::set<uint32_t> unproven;

    auto flow_to = [&](uint32_t to, const State& st) {
        if (!insns.count(to)) return;
        auto [it, fresh] = in.try_emplace(to, st);
        if (!fresh) {
            State m = merge(it->second, st);
            if (m == it->second) return;
            it->second = std::move(m);
        }
        work.push_back(to);
    };
    // States only lose facts as paths merge in, so the last verdict on a return stands; one
    // that failed once stays failed.
    auto judge = [&](uint32_t a, bool ok) {
        if (!ok) unproven.insert(a);
    };

    while (!work.empty()) {
        uint32_t a = work.front();
        work.pop_front();
        const uint32_t len = insns.at(a);
        Walk w{in.at(a)};
        const State before = w.s;
        Flow flow;
        if (function.thumb) {
            uint16_t h = module.read16(a).value_or(0), next = module.read16(a + 2).value_or(0);
            flow = thumb_flow(a, h, next);
            Value* r = w.s.r;
            uint32_t rd = h & 7, rd8 = (h >> 8) & 7, rb = (h >> 3) & 7;
            if (h < 0x2000) {
                r[rd] = kOther;
            } else if (h < 0x4000) {
                if (((h >> 11) & 3) != 1) r[rd8] = kOther;
            } else if (h < 0x4400) {
                uint32_t op = (h >> 6) & 15;
                if (op != 8 && op != 10 && op != 11) r[rd] = kOther;
            } else if (h < 0x4800) {
                uint32_t op = (h >> 8) & 3, d = (h & 7) | ((h >> 4) & 8), m = (h >> 3) & 15;
                if (op == 3) {
                    if (h & 0x80) w.call();
                    else if (m == 14) judge(a, before.r[14].kind == Kind::EntryLr);
                } else if (op == 2 && d == 15 && m == 14) {
                    judge(a, before.r[14].kind == Kind::EntryLr);
                } else if (op == 2 && d != 15) {
                    r[d] = m == 15 ? kOther : before.r[m];
                } else if (op == 0 && d != 15) {
                    r[d] = kOther;
                }
            } else if (h < 0x5000) {
                r[rd8] = kOther;
            } else if (h < 0xA000) {
                bool load;
                int32_t size = 4;
                Value at = kOther;
                uint32_t t = rd;
                if (h < 0x6000) {
                    uint32_t op = (h >> 9) & 7;
                    load = op >= 3;
                    size = op == 1 ? 2 : op == 2 ? 1 : 4;
                    // a register offset: an unknown place, on the stack or not
                } else if (h < 0x9000) {
                    uint32_t imm5 = (h >> 6) & 31;
                    load = h & 0x800;
                    size = h < 0x7000 ? 4 : h < 0x8000 ? 1 : 2;
                    at = stack_at(before.r[rb], int64_t(imm5) * size);
                } else {
                    load = h & 0x800;
                    t = rd8;
                    at = stack_at(before.r[13], int64_t(h & 0xFF) * 4);
                    if (!load && at.kind != Kind::Stack) w.store_unknown_stack();
                }
                if (load) r[t] = size == 4 ? w.load_word(at) : kOther;
                else if (size == 4) w.store_word(at, before.r[t]);
                else w.store_part(at, size);
            } else if (h < 0xB000) {
                r[rd8] = (h & 0x800) ? stack_at(before.r[13], int64_t(h & 0xFF) * 4) : kOther;
            } else if (h < 0xC000) {
                if ((h & 0xFF00) == 0xB000) {
                    int32_t d = int32_t(h & 0x7F) * 4;
                    r[13] = stack_at(before.r[13], (h & 0x80) ? -d : d);
                } else if ((h & 0xF600) == 0xB400) {
                    bool with_r = h & 0x100;
                    uint32_t list = h & 0xFF;
                    int32_t m = (std::popcount(list) + (with_r ? 1 : 0)) * 4;
                    if (h & 0x800) {
                        Value at = before.r[13];
                        w.load_list(list, at);
                        if (with_r) judge(a, w.holds_lr(stack_at(at, m - 4)));
                        r[13] = stack_at(at, m);
                    } else {
                        Value at = stack_at(before.r[13], -m);
                        if (at.kind != Kind::Stack) w.store_unknown_stack();
                        w.store_list(list | (with_r ? 0x4000u : 0u), at, before.r);
                        r[13] = at;
                    }
                }
            } else if (h < 0xD000) {
                uint32_t list = h & 0xFF, base = (h >> 8) & 7;
                if (list) {
                    Value at = before.r[base];
                    if (h & 0x800) {
                        w.load_list(list, at);
                        if (!(list & (1u << base))) r[base] = stack_at(at, 4 * std::popcount(list));
                    } else {
                        w.store_list(list, at, before.r);
                        r[base] = stack_at(at, 4 * std::popcount(list));
                    }
                }
            } else if (h < 0xE000) {
                if ((h & 0xFF00) == 0xDF00)
                    for (int i = 0; i < 4; ++i) r[i] = kOther;
            } else if (h >= 0xF000 && h < 0xF800 && (next & 0xE800) == 0xE800) {
                w.call();
            }
        } else {
            uint32_t x = module.read32(a).value_or(0);
            flow = arm_flow(a, x);
            Value* r = w.s.r;
            const Value* b = before.r;
            uint32_t cond = x >> 28, rd = bits(x, 15, 12), rn = bits(x, 19, 16), rm = x & 15;
            if (cond == 15) {
                if (bits(x, 27, 25) == 5) w.call();
            } else if (bits(x, 27, 25) == 5) {
                if (x & (1u << 24)) w.call();
            } else if ((x & 0x0FFFFFF0u) == 0x012FFF30u) {
                w.call();
            } else if ((x & 0x0FFFFFF0u) == 0x012FFF10u) {
                if (rm == 14) judge(a, b[14].kind == Kind::EntryLr);
                else if (is_manual_call(a)) w.call();
            } else if (bits(x, 27, 25) == 6) {
                // coprocessor loads and stores: not translated
            } else if (bits(x, 27, 25) == 7) {
                if (x & (1u << 24)) for (int i = 0; i < 4; ++i) r[i] = kOther;
                else if ((x & (1u << 4)) && (x & (1u << 20)) && rd != 15) r[rd] = kOther;
            } else if (bits(x, 27, 25) == 4) {
                uint32_t list = x & 0xFFFF;
                bool p = x & (1u << 24), u = x & (1u << 23), wb = x & (1u << 21), load = x & (1u << 20);
                int32_t n = std::popcount(list);
                if (list) {
                    int32_t first = p ? (u ? 4 : -4 * n) : (u ? 0 : -4 * n + 4);
                    Value at = stack_at(b[rn], first);
                    if (load) {
                        if (wb) r[rn] = stack_at(b[rn], u ? 4 * n : -4 * n);
                        w.load_list(list, at);
                        if ((list & 0x8000) && rn == 13 && !(x & (1u << 22)))
                            judge(a, w.holds_lr(stack_at(at, 4 * n - 4)));
                    } else {
                        if (rn == 13 && at.kind != Kind::Stack) w.store_unknown_stack();
                        w.store_list(list, at, b);
                        if (wb) r[rn] = stack_at(b[rn], u ? 4 * n : -4 * n);
                    }
                    if (load && (x & (1u << 22)) && !(list & 0x8000))
                        for (int i = 8; i < 15; ++i) r[i] = kOther;  // user-mode registers
                }
            } else if (bits(x, 27, 26) == 1) {
                bool reg_off = x & (1u << 25), p = x & (1u << 24), u = x & (1u << 23),
                     wbit = x & (1u << 21), load = x & (1u << 20), byte = x & (1u << 22);
                int64_t imm = u ? int64_t(x & 0xFFF) : -int64_t(x & 0xFFF);
                Value at = reg_off ? kOther : (p ? stack_at(b[rn], imm) : b[rn]);
                if (rn != 15 && (!p || wbit)) r[rn] = reg_off ? kOther : stack_at(b[rn], imm);
                if (load) {
                    Value v = byte ? kOther : w.load_word(at);
                    if (rd == 15) {
                        if (!reg_off && !p && u && rn == 13) judge(a, v.kind == Kind::EntryLr);
                    } else {
                        r[rd] = v;
                    }
                } else if (rn == 13 && at.kind != Kind::Stack) {
                    w.store_unknown_stack();
                } else if (byte) {
                    w.store_part(at, 1);
                } else {
                    w.store_word(at, rd == 15 ? kOther : b[rd]);
                }
            } else if ((x & 0x0FB00FF0u) == 0x01000090u) {  // SWP
                r[rd] = kOther;
            } else if ((x & 0x0E000090u) == 0x00000090u && bits(x, 6, 5) != 0) {
                bool p = x & (1u << 24), u = x & (1u << 23), wbit = x & (1u << 21), load = x & (1u << 20);
                bool imm_form = x & (1u << 22);
                int64_t off = ((x >> 4) & 0xF0) | (x & 15);
                if (!u) off = -off;
                Value at = !imm_form ? kOther : (p ? stack_at(b[rn], off) : b[rn]);
                if (rn != 15 && (!p || wbit)) r[rn] = imm_form ? stack_at(b[rn], off) : kOther;
                uint32_t sh = bits(x, 6, 5);
                if (load) {
                    r[rd] = kOther;
                    if (sh == 2 && rd < 15) r[rd + 1] = kOther;
                } else if (sh == 1) {
                    w.store_part(at, 2);
                } else if (rd < 15) {
                    w.store_word(at, b[rd]);
                    w.store_word(stack_at(at, 4), b[rd + 1]);
                }
            } else if ((x & 0x0F900090u) == 0x01000080u || (x & 0x0F0000F0u) == 0x00000090u) {
                r[rn] = kOther;  // multiplies: the destination is bits 16-19, RdLo bits 12-15
                r[rd] = kOther;
            } else if ((x & 0x0FBF0FFFu) == 0x010F0000u || (x & 0x0FFF0FF0u) == 0x016F0F10u ||
                       (x & 0x0F900FF0u) == 0x01000050u) {
                r[rd] = kOther;  // MRS, CLZ, saturating arithmetic
            } else if ((x & 0x0FB0FFF0u) == 0x0120F000u || (x & 0x0FB0F000u) == 0x0320F000u) {
                if (!(x & (1u << 22)) && (x & (1u << 16))) r[13] = r[14] = kOther;  // a mode change banks them
            } else if ((x & 0x0F900000u) == 0x01000000u && (x & 0x90) != 0x90 && !(x & (1u << 25))) {
                // miscellaneous space not translated: writes nothing the walk relies on
            } else {
                uint32_t op = bits(x, 24, 21);
                bool imm = x & (1u << 25), s_bit = x & (1u << 20);
                if (op < 8 || op > 11) {
                    if (rd == 15) {
                        if (op == 13 && !imm && !s_bit && (x & 0xFFF) == 0x00E) judge(a, b[14].kind == Kind::EntryLr);
                        else if (is_manual_call(a)) w.call();
                    } else {
                        Value v = kOther;
                        uint32_t rot = bits(x, 11, 8) * 2, v8 = x & 0xFF;
                        uint32_t k = rot ? (v8 >> rot) | (v8 << (32 - rot)) : v8;
                        if (op == 13 && !imm && (x & 0xFF0) == 0) v = rm == 15 ? kOther : b[rm];
                        else if (op == 4 && imm && rn != 15) v = stack_at(b[rn], int64_t(k));
                        else if (op == 2 && imm && rn != 15) v = stack_at(b[rn], -int64_t(k));
                        r[rd] = v;
                    }
                }
            }
            // Not executed, a conditional word changes nothing; executed, one that writes the PC
            // (a return, a jump) leaves, and only the word after it is reached, as if skipped.
            bool writes_pc = (bits(x, 27, 25) == 4 && (x & 0x8000) && (x & (1u << 20))) ||
                             (bits(x, 27, 26) == 1 && (x & (1u << 20)) && rd == 15) ||
                             ((x & 0x0FFFFFF0u) == 0x012FFF10u && !is_manual_call(a)) ||
                             (bits(x, 27, 26) == 0 && rd == 15 && (bits(x, 24, 21) < 8 || bits(x, 24, 21) > 11) &&
                              !((x & 0x90) == 0x90 && !(x & (1u << 25))) && (x & 0x0F900000u) != 0x01000000u &&
                              !is_manual_call(a));
            if (cond != 14 && cond != 15) w.s = writes_pc ? before : merge(before, w.s);
        }
        if (w.s.r[13].kind == Kind::Stack) {
            int32_t sp = w.s.r[13].off;
            // Nothing stays below SP: the next call or push writes there.
            std::erase_if(w.s.lr_slots, [sp](int32_t slot) { return slot < sp; });
        }
        if (flow.falls_through) flow_to(a + len, w.s);
        for (uint32_t t : flow.successors) flow_to(t, w.s);
    }
    checked_returns = std::move(unproven);
}

}  // namespace recomp
