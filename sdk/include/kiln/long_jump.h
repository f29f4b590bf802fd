#pragma once
// Host versions of the guest's setjmp and longjmp, which a translation whose guest calls are
// native calls cannot run as written: longjmp returns into setjmp's caller from frames further
// down. A manifest names them with "hle" lines (hook names setjmp and longjmp). They keep the
// guest registers where the guest's own routines do (stmia r0!, {r4-r11, ip, sp, lr}); the
// host jump point comes from the call (KILN_SETJMP, kiln/guest.h), so setjmp must be called
// directly, not through a pointer or a veneer. A longjmp to a buffer without a jump point of a
// function that still runs stops the program.
#include "kiln/guest.h"

namespace kiln {

void hle_setjmp(Cpu& c, GuestFn orig);
void hle_longjmp(Cpu& c, GuestFn orig);  // never returns

// The loops of computed jumps and returns elsewhere that run while a function runs (the
// runtime's dispatch keeps them): setjmp notes them and longjmp puts them back, since the
// frames it leaves behind end without their loops seeing it.
struct LeaveLoop;
LeaveLoop* leave_loops();
void set_leave_loops(LeaveLoop* loops);

}  // namespace kiln
