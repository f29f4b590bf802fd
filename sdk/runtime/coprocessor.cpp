// The system-control coprocessor (CP15) of the ARM946E-S: ID registers, the control
// register, the TCM region registers (which move the data TCM) and stored protection setup.
#include <map>
#include <tuple>

#include "kiln/guest.h"
#include "kiln/runtime.h"

namespace kiln {

void dtcm_move(uint32_t region);  // memory.cpp

namespace {

using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // op1, CRn, CRm, op2
std::map<Key, uint32_t> g_cp15 = {
    {{0, 0, 0, 0}, 0x41059461u},  // main ID: ARM946E-S
    {{0, 0, 0, 1}, 0x0F0D2112u},  // cache type
    {{0, 0, 0, 2}, 0x00140180u},  // TCM sizes: 16 KiB data, 32 KiB instruction
    {{0, 1, 0, 0}, 0x00002078u},  // control
    {{0, 9, 1, 0}, 0x027E000Au},  // data TCM region
    {{0, 9, 1, 1}, 0x0000000Cu},  // instruction TCM region
};

}  // namespace

uint32_t mrc(Cpu&, uint32_t cp, uint32_t op1, uint32_t crn, uint32_t crm, uint32_t op2) {
    if (cp != 15) return 0;
    auto it = g_cp15.find(Key{op1, crn, crm, op2});
    return it == g_cp15.end() ? 0 : it->second;
}

void mcr(Cpu& c, uint32_t cp, uint32_t op1, uint32_t value, uint32_t crn, uint32_t crm, uint32_t op2) {
    if (cp != 15) return;
    if (crn == 0) return;  // ID registers are read-only
    if (crn == 7) {
        // Cache maintenance has nothing to do here; c7,c0,4 waits for an interrupt.
        if (crm == 0 && op2 == 4) {
            c.budget = -1;
            poll(c);
        }
        return;
    }
    g_cp15[Key{op1, crn, crm, op2}] = value;
    if (crn == 9 && crm == 1 && op2 == 0) dtcm_move(value);
}

}  // namespace kiln
