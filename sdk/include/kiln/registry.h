#pragma once
// The tables the recompiler writes into registry.cpp: every translated function of every code
// module, and the guest address ranges that the translation stands for.
#include <stdint.h>

#include "kiln/guest.h"

namespace kiln {

struct FuncEntry {
    uint32_t addr;   // guest start address, without the Thumb bit
    uint32_t thumb;  // 1 when the function is Thumb code
    GuestFn fn;
};

struct ModuleEntry {
    const char* name;
    uint32_t base;        // guest address of the image's first byte
    uint32_t size;        // image length in bytes
    const FuncEntry* funcs;  // sorted by address
    uint32_t func_count;
    const uint32_t* code;    // [start, end) pairs, ascending
    uint32_t code_count;     // number of pairs
};

extern const ModuleEntry kRecompModules[];
extern const uint32_t kRecompModuleCount;

}  // namespace kiln
