// The guest's own native stack (see kiln/guest_stack.h).
#include "kiln/guest_stack.h"

namespace kiln {

namespace {

struct GuestCall {
    Cpu* c;
    uint32_t entry;
};

void enter(void* arg) {
    GuestCall* call = static_cast<GuestCall*>(arg);
    call_indirect(*call->c, call->entry);
}

}  // namespace

bool run_guest(Cpu& c, uint32_t entry, size_t stack_bytes) {
    GuestCall call{&c, entry};
    return run_on_stack(enter, &call, stack_bytes);
}

}  // namespace kiln
