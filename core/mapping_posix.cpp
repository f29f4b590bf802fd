// Read-only file views that survive the file shrinking under them. A page past the new end of
// the file would end the process with SIGBUS; the handler puts zero pages there instead and
// marks the view, and the caller that asks mapping_intact learns that the file changed. A SIGBUS
// that was sent (kill -BUS) rather than raised by a page does what it would have done without it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform.h"

namespace kiln::platform {
namespace {

struct View {
    std::atomic<uintptr_t> begin{0};  // 0: a free slot
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> changed{false};
};

// The handler may only read what is already there, so the table never moves.
constexpr size_t kViews = 4096;
View g_views[kViews];
std::mutex g_claim;
struct sigaction g_previous {};
uintptr_t g_page = 4096;

struct sigaction g_ours {};

// What SIGBUS would have done without the guard.
void as_before(int signal, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
    if (g_previous.sa_handler == SIG_IGN) return;
    if (g_previous.sa_handler != SIG_DFL) return g_previous.sa_handler(signal);
    // The default action, at once: the process ends by SIGBUS, as `kill -BUS` means.
    ::sigaction(SIGBUS, &g_previous, nullptr);
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    ::raise(SIGBUS);
    ::sigaction(SIGBUS, &g_ours, nullptr);  // still here (a process that may not be ended so): the guard stays
}

void on_bus(int signal, siginfo_t* info, void* context) {
    // Sent (kill, sigqueue, raise), not raised by a page: no view is at fault, and the guard stays.
    if (info->si_code <= 0) return as_before(signal, info, context);
    const uintptr_t at = uintptr_t(info->si_addr);
    for (View& view : g_views) {
        const uintptr_t begin = view.begin.load(std::memory_order_acquire);
        const uintptr_t end = view.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        // Reading goes on forwards as a rule: the rest of the view at once, not page by page.
        const uintptr_t from = at & ~(g_page - 1);
        if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) == MAP_FAILED)
            break;
        view.changed.store(true, std::memory_order_release);
        return;
    }
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) return g_previous.sa_handler(signal);
    // Not a view of ours: the fault comes again on return and ends the process as it would have.
    ::sigaction(SIGBUS, &g_previous, nullptr);
}

void install_handler() {
    g_page = uintptr_t(::sysconf(_SC_PAGESIZE));
    g_ours.sa_sigaction = on_bus;
    g_ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&g_ours.sa_mask);
    ::sigaction(SIGBUS, &g_ours, &g_previous);
}

View* find(const uint8_t* data) {
    for (View& view : g_views)
        if (view.begin.load(std::memory_order_acquire) == uintptr_t(data)) return &view;
    return nullptr;
}

}  // namespace

const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size) {
    static std::once_flag installed;
    std::call_once(installed, install_handler);
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_claim);
        View* slot = find(nullptr);
        if (!slot) {  // no guard left: better unreadable than a crash
            ::munmap(view, size_t(st.st_size));
            return nullptr;
        }
        slot->changed.store(false, std::memory_order_relaxed);
        slot->end.store(uintptr_t(view) + uintptr_t(st.st_size), std::memory_order_release);
        slot->begin.store(uintptr_t(view), std::memory_order_release);
    }
    ::madvise(view, size_t(st.st_size), MADV_SEQUENTIAL);
    size = uint64_t(st.st_size);
    return static_cast<const uint8_t*>(view);
}

bool mapping_intact(const uint8_t* data) {
    const View* view = find(data);
    return !view || !view->changed.load(std::memory_order_acquire);
}

void unmap(const uint8_t* data, uint64_t size) {
    {
        std::lock_guard<std::mutex> lock(g_claim);
        if (View* view = find(data)) {
            view->begin.store(0, std::memory_order_release);
            view->end.store(0, std::memory_order_release);
        }
    }
    ::munmap(const_cast<uint8_t*>(data), size_t(size));
}

}  // namespace kiln::platform
