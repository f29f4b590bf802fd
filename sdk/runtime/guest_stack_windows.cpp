// A thread with a large stack: the address space is only reserved, pages are committed as the
// guard page moves down, so only the pages touched cost memory.
#include <windows.h>

#include "kiln/guest_stack.h"

namespace kiln {

namespace {

struct Start {
    void (*fn)(void*);
    void* arg;
};

DWORD WINAPI thread_main(LPVOID p) {
    Start* s = static_cast<Start*>(p);
    s->fn(s->arg);
    return 0;
}

}  // namespace

bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes) {
    Start start{fn, arg};
    HANDLE thread = CreateThread(nullptr, bytes, thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

}  // namespace kiln
