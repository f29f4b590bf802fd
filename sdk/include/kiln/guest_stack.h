#pragma once
// Running guest code on a native stack of its own. Generated code turns every guest tail call
// into a native call followed by return, and at the -O1 the game build uses the host compilers
// keep those frames (8-16 bytes per call), so a long chain of guest tail calls needs far more
// stack than a thread gets by default (1 MiB on Windows, 8 MiB on Linux).
#include <stddef.h>
#include <stdint.h>

#include "kiln/guest.h"

namespace kiln {

// Address space reserved for the guest's native stack; pages are committed only as used.
inline constexpr size_t kGuestStackBytes = size_t(256) << 20;

// call_indirect(c, entry) on a thread with a kGuestStackBytes stack; returns when the guest
// code returns. False when no such thread could be started (nothing ran).
bool run_guest(Cpu& c, uint32_t entry);

// The platform part: runs fn(arg) on a new thread with a stack of `bytes` and waits for it.
bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes);

}  // namespace kiln
