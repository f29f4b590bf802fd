// Host-side hooks: the overlay loader runs its own translation and then tells the runtime which
// overlay is resident; the checksum is computed natively without the guest's code.
#include <stdio.h>
#include <stdlib.h>

#include "funcs.h"
#include "kiln/runtime.h"

namespace {
int g_loads, g_sums;
void report() { fprintf(stderr, "hooks: %d loads, %d sums\n", g_loads, g_sums); }
}  // namespace

namespace kiln {

void hle_overlay_load(Cpu& c, GuestFn orig) {
    if (g_loads++ == 0) atexit(report);
    uint32_t id = c.r[0];
    orig(c);
    set_module_active("ov001", id == 1);
    set_module_active("ov002", id == 2);
}

void hle_sum_bytes_native(Cpu& c, GuestFn) {
    ++g_sums;
    uint32_t s = 0;
    for (uint32_t i = 0; i < c.r[1]; ++i) s = s * 31 + rd8(c.r[0] + i);
    c.r[0] = s;
}

}  // namespace kiln
