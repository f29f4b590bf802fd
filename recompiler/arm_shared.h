// Pieces shared by the ARM translators (arm_*.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "translator.h"

namespace recomp {

// Register number as written in generated code.
inline std::string dec(uint32_t v) { return std::to_string(v); }

// "c.r[N]" without the PC constant (templates that name the register directly).
inline std::string cr(uint32_t r) { return "c.r[" + dec(r) + "]"; }

// Value of x shifted by an immediate amount 0-31 of type 0 LSL, 1 LSR, 2 ASR, 3 ROR, with
// the ARM meaning of amount 0 (LSR/ASR #32, RRX).
std::string shift_imm_expr(const std::string& x, uint32_t type, uint32_t amount);

// The switch over a jump table's index register, one case per target.
std::string arm_switch(Translator& t, uint32_t rm, uint32_t addr);

}  // namespace recomp
