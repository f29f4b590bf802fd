// A thread with a large stack: glibc maps it lazily, so only the pages touched cost memory.
#include <pthread.h>

#include "kiln/guest_stack.h"

namespace kiln {

namespace {

struct Start {
    void (*fn)(void*);
    void* arg;
};

void* thread_main(void* p) {
    Start* s = static_cast<Start*>(p);
    s->fn(s->arg);
    return nullptr;
}

}  // namespace

bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    Start start{fn, arg};
    pthread_t thread;
    bool ok = pthread_attr_setstacksize(&attr, bytes) == 0 &&
              pthread_create(&thread, &attr, thread_main, &start) == 0;
    pthread_attr_destroy(&attr);
    if (ok) pthread_join(thread, nullptr);
    return ok;
}

}  // namespace kiln
