// Thumb data processing on low registers. Every one of these sets flags.
#include "thumb_formats.h"

namespace recomp {

namespace {

// {0} is Rd, {1} is Rs; every other character is copied.
const char* const kAluTemplates[16] = {
    "{ {0} &= {1}; set_nz(c, {0}); }",                    // AND
    "{ {0} ^= {1}; set_nz(c, {0}); }",                    // EOR
    "{ {0} = lsl_reg_c(c, {0}, {1}); set_nz(c, {0}); }",  // LSL
    "{ {0} = lsr_reg_c(c, {0}, {1}); set_nz(c, {0}); }",  // LSR
    "{ {0} = asr_reg_c(c, {0}, {1}); set_nz(c, {0}); }",  // ASR
    "{0} = add_flags(c, {0}, {1}, c.c);",                 // ADC
    "{0} = sub_flags(c, {0}, {1}, c.c);",                 // SBC
    "{ {0} = ror_reg_c(c, {0}, {1}); set_nz(c, {0}); }",  // ROR
    "set_nz(c, {0} & {1});",                              // TST
    "{0} = sub_flags(c, 0, {1});",                        // NEG
    "sub_flags(c, {0}, {1});",                            // CMP
    "add_flags(c, {0}, {1});",                            // CMN
    "{ {0} |= {1}; set_nz(c, {0}); }",                    // ORR
    "{ {0} *= {1}; set_nz(c, {0}); }",                    // MUL
    "{ {0} &= ~{1}; set_nz(c, {0}); }",                   // BIC
    "{ {0} = ~{1}; set_nz(c, {0}); }",                    // MVN
};

// Only the exact three-character forms {0} and {1} are replaced, and p skips past them. A lone
// brace, like the block braces in the templates, is copied. With a "c.r[2]" and b "c.r[5]", "{0}
// ^= {1};" becomes "c.r[2] ^= c.r[5];".
std::string fill(const char* tmpl, const std::string& a, const std::string& b) {
    std::string out;
    for (const char* p = tmpl; *p; ++p) {
        if (p[0] == '{' && (p[1] == '0' || p[1] == '1') && p[2] == '}') {
            out += p[1] == '0' ? a : b;
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

// This is the C++ expression that names guest register r in the cpu c.
std::string low(uint32_t r) { return "c.r[" + std::to_string(r) + "]"; }

}  // namespace

// op in bits 11-12 picks LSL (0), LSR (1) or the rest (ASR). The shift amount n is in bits 6-10,
// the source in bits 3-5 and the destination in bits 0-2. The result goes through res so the
// source is read before the destination is written.
std::string thumb_shift_imm(uint16_t h) {
    uint32_t op = (h >> 11) & 3, n = (h >> 6) & 31;
    std::string src = low((h >> 3) & 7);
    std::string ns = std::to_string(n), carry_bit = std::to_string(n - 1);
    std::string inner;
    if (op == 0) {
        // LSL #0 is a plain move that keeps the carry. For n 3 the carry is bit 29, taken as src
        // >> 29.
        inner = n == 0 ? "uint32_t res = " + src + ";"
                       : "c.c = (" + src + " >> " + std::to_string(32 - n) +
                             ") & 1; uint32_t res = " + src + " << " + ns + ";";
    } else if (op == 1) {
        // An amount of 0 here means a shift by 32, so the carry is bit 31 and the result is 0 for
        // LSR or the sign fill for ASR. For LSR #4 the carry is bit 3.
        inner = n == 0 ? "c.c = " + src + " >> 31; uint32_t res = 0;"
                       : "c.c = (" + src + " >> " + carry_bit + ") & 1; uint32_t res = " + src +
                             " >> " + ns + ";";
    } else {
        inner = n == 0 ? "c.c = " + src + " >> 31; uint32_t res = uint32_t(int32_t(" + src +
                             ") >> 31);"
                       : "c.c = (" + src + " >> " + carry_bit +
                             ") & 1; uint32_t res = uint32_t(int32_t(" + src + ") >> " + ns + ");";
    }
    return "{ " + inner + " set_nz(c, res); c.r[" + std::to_string(h & 7) + "] = res; }";
}

// Bit 10 makes the 3-bit field an immediate instead of a register, and bit 9 selects subtraction.
std::string thumb_add_sub(uint16_t h) {
    uint32_t field = (h >> 6) & 7;
    std::string operand = (h & 0x0400) ? hex32(field) : low(field);
    return low(h & 7) + " = " + ((h & 0x0200) ? "sub_flags" : "add_flags") + "(c, " +
           low((h >> 3) & 7) + ", " + operand + ");";
}

// Case 0 moves the constant and sets N and Z from it. Case 1 compares and discards the result.
std::string thumb_imm8(uint16_t h) {
    std::string rd = low((h >> 8) & 7), imm = hex32(h & 0xFF);
    switch ((h >> 11) & 3) {
        case 0: return "{ " + rd + " = " + imm + "; set_nz(c, " + imm + "); }";
        case 1: return "sub_flags(c, " + rd + ", " + imm + ");";
        case 2: return rd + " = add_flags(c, " + rd + ", " + imm + ");";
        default: return rd + " = sub_flags(c, " + rd + ", " + imm + ");";
    }
}

// Bits 6-9 index the table, with Rd in bits 0-2 and Rs in bits 3-5. For h 0x4048 the index is 1
// (EOR) with Rd r0 and Rs r1, giving "{ c.r[0] ^= c.r[1]; set_nz(c, c.r[0]); }".
std::string thumb_alu(uint16_t h) {
    return fill(kAluTemplates[(h >> 6) & 15], low(h & 7), low((h >> 3) & 7));
}

}  // namespace recomp
