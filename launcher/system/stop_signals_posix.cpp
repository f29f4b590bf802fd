// Stop requests on POSIX: the handler only notes the signal and wakes a watcher thread, which
// does the work outside the signal's context.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "kiln/language.h"
#include "process.h"
#include "stop_signals.h"

namespace launcher {
namespace {

std::atomic<int> g_signal{0};
int g_wake[2] = {-1, -1};

void on_signal(int number) {
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, number)) return;  // the first one counts
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
    errno = saved;
}

}  // namespace

void catch_stop_signals(std::function<void()> on_stop) {
    if (::pipe2(g_wake, O_CLOEXEC) != 0) return;
    std::thread([on_stop = std::move(on_stop)] {
        char byte;
        while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
        }
        if (on_stop) on_stop();
        end_child_processes();
    }).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

const char* stop_signal_name() {
    switch (g_signal.load()) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return nullptr;
    }
}

std::string stop_signal_cause() {
    const char* name = stop_signal_name();
    return kiln::tr("by ", "por ") + std::string(name ? name : "?");
}

}  // namespace launcher
