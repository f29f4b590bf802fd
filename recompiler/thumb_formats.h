// The Thumb instruction formats, one translator per group of encodings.
// Each returns one statement or one brace block for the halfword h at addr.
#pragma once

#include <cstdint>
#include <string>

#include "translator.h"

namespace recomp {

// Shifts, add/subtract, 8-bit immediates, register operations (thumb_alu.cpp).
std::string thumb_shift_imm(uint16_t h);
std::string thumb_add_sub(uint16_t h);
std::string thumb_imm8(uint16_t h);
std::string thumb_alu(uint16_t h);

// Loads, stores, address computations, SP adjust, push/pop, ldm/stm (thumb_transfer.cpp).
std::string thumb_literal_load(const Translator& t, uint32_t addr, uint16_t h);
std::string thumb_load_store(uint16_t h);
std::string thumb_address(uint32_t addr, uint16_t h);
std::string thumb_misc(Translator& t, uint32_t addr, uint16_t h);
std::string thumb_block(Translator& t, uint32_t addr, uint16_t h);

// High-register operations, BX/BLX, branches, BL/BLX pairs (thumb_branch.cpp).
std::string thumb_high_reg(Translator& t, uint32_t addr, uint16_t h);
std::string thumb_cond_branch(Translator& t, uint32_t addr, uint16_t h);
std::string thumb_long_branch(Translator& t, uint32_t addr, uint16_t h, uint16_t next);

}  // namespace recomp
