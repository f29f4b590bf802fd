// A thread with a large stack: the address space is only reserved, pages are committed as the
// guard page moves down, so only the pages touched cost memory. When guest code runs the stack
// to its end, the system raises a stack overflow on the guest thread, which keeps a guaranteed
// reserve below the guard for its handler; the vectored handler hands the stop to the waiting
// thread (guest_stop: the stop handler, the flushed streams, the message, kGuestFault), and
// makes that stop itself, writing the message and ending the process, should it not come.
#include <windows.h>

#include "kiln/guest_stack.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {

// Stack kept for the handler after an overflow.
constexpr ULONG kGuaranteeBytes = 64 << 10;
// How long the handler waits for the waiting thread's stop before it makes its own.
constexpr DWORD kStopWaitMs = 5000;

struct Start {
    void (*fn)(void*);
    void* arg;
    HANDLE ran_out;  // an event, set by the handler
    char message[320];
    DWORD message_length;
};

DWORD g_slot = TLS_OUT_OF_INDEXES;  // the guest thread's Start

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    Start* s = static_cast<Start*>(TlsGetValue(g_slot));
    if (!s) return EXCEPTION_CONTINUE_SEARCH;
    SetEvent(s->ran_out);
    Sleep(kStopWaitMs);
    // The waiting thread did not get the program stopped (a lock the guest thread held).
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), s->message, s->message_length, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kGuestFault);
    return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI thread_main(LPVOID p) {
    Start* s = static_cast<Start*>(p);
    ULONG guarantee = kGuaranteeBytes;
    SetThreadStackGuarantee(&guarantee);
    TlsSetValue(g_slot, s);
    s->fn(s->arg);
    TlsSetValue(g_slot, nullptr);
    return 0;
}

}  // namespace

bool run_on_stack(void (*fn)(void*), void* arg, size_t bytes) {
    static const bool installed = (g_slot = TlsAlloc()) != TLS_OUT_OF_INDEXES &&
                                  AddVectoredExceptionHandler(1, on_exception) != nullptr;
    if (!installed) return false;
    Start start{};
    start.fn = fn;
    start.arg = arg;
    start.message_length = DWORD(out_of_stack_message(start.message, sizeof start.message, bytes));
    start.ran_out = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!start.ran_out) return false;
    HANDLE thread = CreateThread(nullptr, bytes, thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        CloseHandle(start.ran_out);
        return false;
    }
    HANDLE waits[2] = {thread, start.ran_out};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        guest_stop(kGuestFault, "%s", start.message);
    CloseHandle(thread);
    CloseHandle(start.ran_out);
    return true;
}

}  // namespace kiln
