// A thread with a large stack of its own mapping: the kernel maps pages only as they are
// touched, so only the pages used cost memory. The lowest part of the mapping is a guard that no
// access may touch: when guest code runs the stack down into it, the fault's handler, on a
// signal stack of the thread's own, hands the stop to the waiting thread (guest_stop: the stop
// handler, the flushed streams, the message, kGuestFault), and makes that stop itself, with only
// async-signal-safe calls, should it not come.
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "kiln/guest_stack.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {

// Larger than any one frame, so that no frame can reach past it into another mapping.
constexpr size_t kGuardBytes = size_t(1) << 20;
constexpr size_t kSignalStackBytes = size_t(64) << 10;
// How long the handler waits for the waiting thread's stop before it makes its own.
constexpr int kStopWaitMs = 5000;

struct Start {
    void (*fn)(void*);
    void* arg;
    uintptr_t guard_low, guard_high;
    void* signal_stack;
    sem_t wake;                     // posted when fn returns or the stack has run out
    volatile sig_atomic_t ran_out;
    char message[320];
    size_t message_length;
};

thread_local Start* t_start = nullptr;  // the guest thread's, set before its code runs
struct sigaction g_previous {};

void on_fault(int signal, siginfo_t* info, void* context) {
    Start* s = t_start;
    const uintptr_t at = uintptr_t(info->si_addr);
    if (s && at >= s->guard_low && at < s->guard_high) {
        s->ran_out = 1;
        sem_post(&s->wake);
        for (int waited = 0; waited < kStopWaitMs; waited += 10) {
            timespec ten_ms{0, 10 * 1000 * 1000};
            nanosleep(&ten_ms, nullptr);
        }
        // The waiting thread did not get the program stopped (a lock the guest thread held).
        ssize_t written = write(STDERR_FILENO, s->message, s->message_length);
        (void)written;
        _exit(kGuestFault);
    }
    // Not the guest stack's end: what was there before.
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler == SIG_DFL || g_previous.sa_handler == SIG_IGN) {
        sigaction(signal, &g_previous, nullptr);  // the fault comes again and ends the program
    } else {
        g_previous.sa_handler(signal);
    }
}

void install_handler() {
    struct sigaction ours {};
    ours.sa_sigaction = on_fault;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGSEGV, &ours, &g_previous);
}

void* thread_main(void* p) {
    Start* s = static_cast<Start*>(p);
    stack_t ours{}, before{};
    ours.ss_sp = s->signal_stack;
    ours.ss_size = kSignalStackBytes;
    const bool on_own_stack = sigaltstack(&ours, &before) == 0;
    t_start = s;
    s->fn(s->arg);
    t_start = nullptr;
    if (on_own_stack) sigaltstack(&before, nullptr);  // a sanitizer's, which it frees itself
    sem_post(&s->wake);
    return nullptr;
}

}  // namespace

bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes) {
    static std::once_flag installed;
    std::call_once(installed, install_handler);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    const size_t total = kGuardBytes + bytes + kSignalStackBytes;
    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
    if (map == MAP_FAILED) return false;
    uint8_t* low = static_cast<uint8_t*>(map);
    Start start{};
    start.fn = fn;
    start.arg = arg;
    start.guard_low = uintptr_t(low);
    start.guard_high = uintptr_t(low + kGuardBytes);
    start.signal_stack = low + kGuardBytes + bytes;  // above the stack: never reached by it
    start.message_length = out_of_stack_message(start.message, sizeof start.message, bytes);
    bool ok = false;
    if (mprotect(low, kGuardBytes, PROT_NONE) == 0 && sem_init(&start.wake, 0, 0) == 0) {
        pthread_attr_t attr;
        pthread_t thread;
        if (pthread_attr_init(&attr) == 0) {
            ok = pthread_attr_setstack(&attr, low + kGuardBytes, bytes) == 0 &&
                 pthread_create(&thread, &attr, thread_main, &start) == 0;
            pthread_attr_destroy(&attr);
        }
        if (ok) {
            while (sem_wait(&start.wake) != 0 && errno == EINTR) {
            }
            if (start.ran_out) guest_stop(kGuestFault, "%s", start.message);
            pthread_join(thread, nullptr);
        }
        sem_destroy(&start.wake);
    }
    munmap(map, total);
    return ok;
}

}  // namespace kiln
