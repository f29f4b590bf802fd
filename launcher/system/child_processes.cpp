// The end of the launcher ends the programs it runs: each run looks at the flag while it waits
// and kills its own program, which it alone may still name (a pid is free once reaped).
#include "child_processes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "process.h"

namespace launcher {
namespace {

std::mutex g_mutex;
std::condition_variable g_none_left;
int g_running = 0;               // guarded by g_mutex
std::atomic<bool> g_ending{false};

// A run notices the end within its polling step; this only keeps a stuck kill from holding
// the exit for good.
constexpr auto kEndWait = std::chrono::seconds(20);

}  // namespace

namespace children {

bool enter() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_ending) return false;
    ++g_running;
    return true;
}

void leave() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_running == 0) g_none_left.notify_all();
}

bool stop_asked(const std::function<bool()>* stop) { return g_ending.load() || (stop && (*stop)()); }

}  // namespace children

bool child_processes_ending() { return g_ending.load(); }

void end_child_processes() {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_ending = true;
    g_none_left.wait_for(lock, kEndWait, [] { return g_running == 0; });
}

}  // namespace launcher
