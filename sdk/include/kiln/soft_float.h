#pragma once
// Host versions of helper-library routines that the translation cannot run as the guest wrote
// them. The double multiply and divide call a local subroutine for their special operands that
// may return for its caller (pop {r4-r6, lr}; bx lr, two frames up), which a native call cannot
// do. A manifest names them with "hle" lines (hook names aeabi_dmul, aeabi_ddiv). They take
// their operands in r0:r1 and r2:r3 (low word first), leave the result in r0:r1 and equal the
// library bit for bit, NaNs included.
#include "kiln/guest.h"

namespace kiln {

void hle_aeabi_dmul(Cpu& c, GuestFn orig);
void hle_aeabi_ddiv(Cpu& c, GuestFn orig);

}  // namespace kiln
