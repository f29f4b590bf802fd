// One function's translation: exploration, the frame, and the per-instruction entry points.
//
// Frame operations (translator.cpp, explore.cpp) are shared by every instruction translator.
// ARM instructions are translated in arm_*.cpp, Thumb instructions in thumb_*.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program.h"
#include "stats.h"

namespace recomp {

struct Flow {
    bool falls_through = true;
    std::vector<uint32_t> successors;  // branch targets inside the function, table cases too
};

struct Translator {
    const Program& program;
    const Module& module;
    const Function& function;
    Stats& stats;

    std::map<uint32_t, uint32_t> insns;  // explored address -> length in bytes
    std::set<uint32_t> labels;           // branch targets found by exploration
    std::map<uint32_t, std::vector<uint32_t>> switches;  // dispatch address -> case targets
    uint32_t cur = 0;                    // address being translated
    bool saves_lr = true;                // ARM: the function stores r14 somewhere
    std::map<uint32_t, bool> bl_jumps;   // Thumb BL target -> a BL there is a jump
    std::set<std::string> tail_targets;  // functions tail-called: a KILN_TAIL_TO each

    Translator(const Program& p, const Module& m, const Function& f, Stats& s)
        : program(p), module(m), function(f), stats(s) {}

    // The complete text of the function, ending with "}\n\n".
    std::string translate();

    // Exploration (explore.cpp).
    void explore();
    Flow arm_flow(uint32_t addr, uint32_t insn);
    Flow thumb_flow(uint32_t addr, uint16_t first, uint16_t second);
    int switch_case_count(uint32_t addr, uint32_t rm) const;
    int straight_line_cases(uint32_t addr, uint32_t stride) const;
    // The word at addr jumps (BX, MOV PC, B, LDR PC) right after the word before set LR, under
    // the same condition, to the next word or to code of this function (MOV LR, PC; ADR LR;
    // ADD LR, PC, #k; LDR LR, =label): a call returning there. The return address, if so.
    std::optional<uint32_t> manual_call_return(uint32_t addr) const;
    bool is_manual_call(uint32_t addr) const;
    // After such a call: the jump to where it returns, empty when that is the next word.
    std::string resume_after_call(uint32_t ret);
    // addr lies inside an explored instruction without starting one.
    bool inside_instruction(uint32_t addr) const;
    // A Thumb BL to target is a jump: the target lies inside the function, past its entry, no
    // other function starts there, and nothing reads the return address (far_jump.cpp).
    bool bl_is_jump(uint32_t target);
    // No path from start reads LR before writing it; unsure paths count as reads.
    bool lr_unused_from(uint32_t start) const;
    // The instruction explored just before addr loads register r from the stack and writes
    // back SP (a pop): ARMv4T's return through a popped register then BX.
    bool popped_before(uint32_t addr, uint32_t r) const;

    // Frame operations (translator.cpp). Each returns statement text without a newline.
    // "c.r[N]", or for r = 15 the constant pc the guest would read.
    std::string reg(uint32_t r, uint32_t pc) const;
    // Counts the reason and returns the unhandled(...) statement.
    std::string unhandled(uint32_t addr, const std::string& reason);
    // A jump: goto for an explored, labelled target of this function in the same state,
    // else a tail call, else call_indirect (target recorded for discovery unless it lies
    // inside an explored instruction). Never a goto to a label that is not written.
    std::string branch_to(uint32_t target, bool thumb);
    // A call returning to the next statement, with r14 = ret; a direct call of a function
    // hooked as setjmp also takes the host jump point of a later longjmp (KILN_SETJMP).
    std::string call_to(uint32_t target, bool thumb, uint32_t ret);
    // Puts an unresolved target of the module into call_targets for the discovery passes.
    void record_target(uint32_t target, uint32_t value);
    // A computed jump: "KILN_JUMP(expr);" (bit 0 of the value selects Thumb).
    std::string jump_indirect(const std::string& expr) const;
    // A return to the address expr yields: "KILN_RETURN(expr);", native only when that is the
    // address the function was entered to return to.
    std::string return_to(const std::string& expr) const;
    // A tail call of the function named sym, "KILN_TAIL(sym);": sym takes the frame over, or
    // where LR was changed, the return after it is checked as any return.
    std::string tail_call(const std::string& sym);

    // ARM instructions (arm_*.cpp).
    std::string arm(uint32_t addr, uint32_t insn);
    std::string arm_operand2(uint32_t addr, uint32_t insn, bool want_carry, std::string& carry);
    std::string arm_data_processing(uint32_t addr, uint32_t insn);
    std::string arm_multiply(uint32_t insn);
    std::string arm_dsp(uint32_t insn);
    std::string arm_load_store(uint32_t addr, uint32_t insn);
    std::string arm_halfword(uint32_t addr, uint32_t insn);
    std::string arm_block(uint32_t addr, uint32_t insn);

    // Thumb instructions (thumb_*.cpp); second is the next halfword, 0 when unreadable.
    std::string thumb(uint32_t addr, uint16_t first, uint16_t second);
};

// The low `width` bits of value as a signed number.
inline int32_t sign_extend(uint32_t value, int width) {
    uint32_t m = 1u << (width - 1);
    return int32_t((value ^ m) - m);
}

// The target of the Thumb BL or BLX pair (prefix, suffix) at addr, before BLX clears bits 0-1.
inline uint32_t thumb_pair_target(uint32_t addr, uint16_t prefix, uint16_t suffix) {
    return addr + 4 + uint32_t(sign_extend(prefix & 0x7FF, 11)) * 4096u + (suffix & 0x7FFu) * 2;
}

// "L_%08x": the label of an explored instruction.
std::string label(uint32_t addr);

// The condition test around a statement: condition 14 returns it unchanged, 0-13 put
// "if (<test>) " in front (never given 15).
std::string wrap_cond(uint32_t cond, const std::string& stmt);

}  // namespace recomp
