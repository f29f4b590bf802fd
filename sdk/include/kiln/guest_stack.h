#pragma once
// Running guest code on a native stack of its own. Guest calls nest native calls, so a deep
// guest recursion needs far more stack than a thread gets by default (1 MiB on Windows, 8 MiB on
// Linux); so do long chains of guest tail calls where the host compiler does not guarantee tail
// calls (kiln/guest.h: g++ below -O2). Where the stack still runs out, the program stops with a
// message that says so and kGuestFault, never a crash without a word.
#include <stddef.h>
#include <stdint.h>

#include "kiln/guest.h"

namespace kiln {

// Address space reserved for the guest's native stack; pages are committed only as used.
inline constexpr size_t kGuestStackBytes = size_t(256) << 20;

// call_indirect(c, entry) on a thread with a stack of stack_bytes; returns when the guest code
// returns. False when no such thread could be started (nothing ran).
bool run_guest(Cpu& c, uint32_t entry, size_t stack_bytes = kGuestStackBytes);

// The platform part: runs fn(arg) on a new thread with a stack of `bytes` and waits for it.
// When that stack runs out, stops the program (guest_stop with kGuestFault).
bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes);

// The stop's message for a stack of `bytes`, written into out (at most size - 1 bytes and a
// terminating zero) ahead of time, so that a fault handler only has to write it; its length.
size_t out_of_stack_message(char* out, size_t size, size_t bytes);

}  // namespace kiln
