// The interworking and long-branch veneers that the GNU linker puts in front of a callee.
#pragma once

#include <cstdint>
#include <optional>

#include "program.h"

namespace recomp {

struct Veneer {
    uint32_t target = 0;           // where it jumps, without the Thumb bit
    bool thumb = false;            // in that state
    std::optional<uint32_t> ip;    // the value it leaves in ip, when it loads the target there
};

// The veneer at addr of the module, entered in the given state: Thumb "bx pc" (word aligned,
// the next halfword skipped) followed by one of the ARM forms, or an ARM form on its own.
// ARM forms: "ldr pc, [pc, #-4]; .word T" and "ldr ip, [pc]; bx ip; .word T" (bit 0 of T
// selects Thumb); after "bx pc" also "b T". Any other code is no veneer.
std::optional<Veneer> veneer_at(const Module& module, uint32_t addr, bool thumb);

}  // namespace recomp
