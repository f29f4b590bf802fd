// The guest's own native stack (see kiln/guest_stack.h).
#include "kiln/guest_stack.h"

#include <stdio.h>

#include <algorithm>

namespace kiln {

namespace {

// Carries the CPU and entry address through run_on_stack's untyped argument to enter, which runs
// on the new thread.
struct GuestCall {
    Cpu* c;
    uint32_t entry;
};

void enter(void* arg) {
    GuestCall* call = static_cast<GuestCall*>(arg);
    call_indirect(*call->c, call->entry);
}

}  // namespace

// Returns the length written without the terminator, cut to size - 1 when the text was truncated,
// or 0 if snprintf fails or size is zero; bytes is shown in whole MiB rounded down.
size_t out_of_stack_message(char* out, size_t size, size_t bytes) {
    const int n = snprintf(out, size,
                           "[guest] out of native stack: the guest code nests deeper than the %u MiB stack of its "
                           "thread holds (a deep recursion, or a long chain of tail calls where the host compiler "
                           "does not guarantee tail calls)\n",
                           unsigned(bytes >> 20));
    return n < 0 || size == 0 ? 0 : std::min(size_t(n), size - 1);
}

// The result is run_on_stack's: false when the thread or its stack could not be made.
bool run_guest(Cpu& c, uint32_t entry, size_t stack_bytes) {
    GuestCall call{&c, entry};
    return run_on_stack(enter, &call, stack_bytes);
}

}  // namespace kiln
