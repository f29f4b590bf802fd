// The translation frame: function text, labels, branches, calls and unhandled statements.
#include "translator.h"

#include <algorithm>

#include "veneer.h"

namespace recomp {

namespace {

const char* const kCond[14] = {
    "c.z", "!c.z", "c.c", "!c.c", "c.n", "!c.n", "c.v", "!c.v",
    "(c.c && !c.z)", "(!c.c || c.z)", "(c.n == c.v)", "(c.n != c.v)",
    "(!c.z && c.n == c.v)", "(c.z || c.n != c.v)",
};

std::string hex_digits(uint32_t value, int width) {
    static const char kDigits[] = "0123456789abcdef";
    char buf[8];
    for (int i = width - 1; i >= 0; --i, value >>= 4) buf[i] = kDigits[value & 15];
    return std::string(buf, size_t(width));
}

// A manifest name goes into a line comment. Compilers end such a comment at a lone CR, and a
// vertical tab or form feed may not be followed by text there: control bytes are written as \xNN
// so that no part of a name can become code.
std::string comment_text(const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](char ch) { return uint8_t(ch) < 0x20 || ch == 0x7F; }))
        return name;
    std::string out;
    for (char ch : name) {
        if (uint8_t(ch) < 0x20 || ch == 0x7F)
            out += "\\x" + hex_digits(uint8_t(ch), 2);
        else
            out += ch;
    }
    return out;
}

// The text grows with the instructions explored, which lie inside both the function's range
// and its image; the manifest's size alone is unchecked and may be anything.
size_t expected_length(const Module& module, const Function& function) {
    uint64_t start = function.addr, stop = std::min<uint64_t>(function.end, uint64_t(module.base) + module.image.size());
    if (!module.holds(function.addr) || stop <= start) return 256;
    return size_t(256 + (stop - start) * 24);
}

// The hooked function that a linker veneer at `target` (entered in state `thumb`) leads to, so
// that the call sees the kind of its real callee; a veneer that loads ip adds that write to
// `link`. Null for anything else.
const Function* hooked_behind_veneer(const Program& program, const Module& from, uint32_t target,
                                     bool thumb, std::string& link, const Module** found) {
    const Module* where = program.module_reached(from, target);
    if (!where) return nullptr;
    std::optional<Veneer> v = veneer_at(*where, target, thumb);
    if (!v) return nullptr;
    const Module* in = nullptr;
    const Function* f = program.resolve_call(*where, v->target, &in);
    if (!f || f->hle.empty() || f->thumb != v->thumb) return nullptr;
    if (v->ip) link += " c.r[12] = " + hex32(*v->ip) + ";";
    *found = in;
    return f;
}

}  // namespace

std::string label(uint32_t addr) { return "L_" + hex_digits(addr, 8); }

std::string wrap_cond(uint32_t cond, const std::string& stmt) {
    if (cond >= 14) return stmt;
    return std::string("if (") + kCond[cond] + ") " + stmt;
}

std::string Translator::reg(uint32_t r, uint32_t pc) const {
    if (r == 15) return hex32(pc);
    return "c.r[" + std::to_string(r) + "]";
}

std::string Translator::unhandled(uint32_t addr, const std::string& reason) {
    ++stats.unhandled;
    ++stats.reasons[reason];
    return "unhandled(c, " + hex32(addr) + ", \"" + reason + "\");";
}

void Translator::record_target(uint32_t target, uint32_t value) {
    // An address inside one of this function's instructions can start no function.
    if (module.holds(target) && !inside_instruction(target)) stats.call_targets.insert({module.name, value});
}

std::string Translator::branch_to(uint32_t target, bool thumb) {
    if (thumb) target &= ~1u;
    // Only a target that carries a label and runs in this function's state can be a goto.
    if (thumb == function.thumb && target >= function.addr && target < function.end &&
        insns.count(target) && labels.count(target)) {
        if (cur < target) return "goto " + label(target) + ";";
        return "{ if (--c.budget < 0) poll(c); goto " + label(target) + "; }";
    }
    const Module* found = nullptr;
    if (const Function* f = program.resolve_call(module, target, &found))
        return tail_call(symbol_for(*found, *f));
    uint32_t value = target | (thumb ? 1u : 0u);
    record_target(target, value);
    return "{ " + jump_indirect(hex32(value)) + " }";
}

std::string Translator::call_to(uint32_t target, bool thumb, uint32_t ret) {
    if (thumb) target &= ~1u;
    std::string link = "c.r[14] = " + hex32(ret) + ";";
    const Module* found = nullptr;
    const Function* f = program.resolve_call(module, target, &found);
    if (!f || f->hle.empty()) {
        if (const Function* hooked = hooked_behind_veneer(program, module, target, thumb, link, &found))
            f = hooked;
    }
    if (f) {
        // setjmp returns again when longjmp runs, into this function: the way back has to be
        // taken here, in its frame, which still runs then.
        if (f->hle == "setjmp") return "{ " + link + " KILN_SETJMP(" + symbol_for(*found, *f) + "); }";
        return "{ " + link + " KILN_CALL(" + symbol_for(*found, *f) + "); }";
    }
    uint32_t value = target | (thumb ? 1u : 0u);
    record_target(target, value);
    return "{ " + link + " KILN_CALL_INDIRECT(" + hex32(value) + "); }";
}

std::string Translator::resume_after_call(uint32_t ret) {
    if (ret == cur + 4) return "";
    return " " + branch_to(ret, false);
}

std::string Translator::jump_indirect(const std::string& expr) const { return "KILN_JUMP(" + expr + ");"; }

std::string Translator::return_to(const std::string& expr) const { return "KILN_RETURN(" + expr + ");"; }

// With LR as the function was entered, the callee takes its frame over (a label after the body
// calls it, KILN_TAIL_TO); else it comes back natively at the LR it was entered with, and the
// return to that address is checked like any other.
std::string Translator::tail_call(const std::string& sym) {
    tail_targets.insert(sym);
    return "KILN_TAIL(" + sym + ");";
}

bool Translator::popped_before(uint32_t addr, uint32_t r) const {
    auto it = insns.find(addr);
    if (it == insns.begin() || it == insns.end()) return false;
    --it;
    if (it->first + it->second != addr) return false;
    if (function.thumb) {
        uint16_t h = module.read16(it->first).value_or(0);
        return (h & 0xFF00) == 0xBC00 && r < 8 && (h & (1u << r));
    }
    uint32_t w = module.read32(it->first).value_or(0);
    if ((w >> 28) == 15) return false;
    // LDMIA SP!, {..} and LDR Rn, [SP], #4
    if ((w & 0x0FFF0000u) == 0x08BD0000u) return w & (1u << r);
    return (w & 0x0FFF0FFFu) == 0x049D0004u && ((w >> 12) & 15) == r;
}

std::string Translator::translate() {
    ++stats.functions;
    std::string out;
    out.reserve(expected_length(module, function));
    out += "// " + comment_text(function.name) + (function.thumb ? " (thumb)\n" : " (arm)\n");
    std::string sym = symbol_for(module, function);
    if (!function.hle.empty()) {
        stats.hooks.insert(function.hle);
        out += "void " + sym + "(kiln::Cpu& c) {\n    kiln::hle_" + function.hle + "(c, &orig_" +
               sym + ");\n}\n\n";
        sym = "orig_" + sym;
    }
    out += "void " + sym + "(kiln::Cpu& c) {\n    using namespace kiln;\n    KILN_ENTER(" +
           hex32(function.addr) + ");\n";
    if (function.size == 0) {
        out += "    " + unhandled(function.addr, "entry outside any function") + "\n    KILN_END();\n}\n\n";
        return out;
    }
    explore();
    for (auto it = insns.begin(); it != insns.end(); ++it) {
        uint32_t a = it->first, n = it->second;
        ++stats.instructions;
        if (labels.count(a)) out += label(a) + ":;\n";
        cur = a;
        Flow flow;
        if (function.thumb) {
            uint16_t first = module.read16(a).value_or(0);
            uint16_t second = module.read16(a + 2).value_or(0);
            flow = thumb_flow(a, first, second);
            out += "    /* " + hex_digits(a, 8) + ": " + hex_digits(first, 4) + " */ ";
            out += thumb(a, first, second);
        } else {
            uint32_t insn = module.read32(a).value_or(0);
            flow = arm_flow(a, insn);
            out += "    /* " + hex_digits(a, 8) + ": " + hex_digits(insn, 8) + " */ ";
            out += arm(a, insn);
        }
        out += '\n';
        auto next = std::next(it);
        uint32_t after = a + n;
        if (flow.falls_through && (next == insns.end() || next->first != after)) {
            if (const Function* f = module.function_at(after))
                out += "    " + tail_call(symbol_for(module, *f)) + "\n";
            else
                out += "    " + unhandled(after, "fell off function end") + "\n";
        }
    }
    out += "    KILN_END();\n";
    for (const std::string& target : tail_targets) out += "    KILN_TAIL_TO(" + target + ");\n";
    out += "}\n\n";
    return out;
}

}  // namespace recomp
