// The compile phase: a fixed set of threads takes the compile jobs one at a time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "game_build.h"
#include "kiln/files.h"
#include "process.h"

namespace launcher {

// Four fifths of the hardware threads, rounded down and computed in 32 bits. For example, 8
// threads give 6 slots, and 1 thread gives 0, which is raised to 1.
unsigned compile_slots(unsigned hardware_threads) {
    uint32_t slots = uint32_t(hardware_threads) * 4u / 5u;
    return slots < 1 ? 1 : slots;
}

bool run_jobs(Job& job, const std::vector<CompileJob>& jobs, unsigned slots, std::string& failure) {
    const uint64_t count = jobs.size();
    std::atomic<uint64_t> next{0}, finished{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;

    // Each thread claims the next index with fetch_add, so a job is taken by at most one thread. A
    // thread stops at the end of the list, after a failure in any thread, or on cancellation.
    auto slot = [&] {
        for (;;) {
            uint64_t i = next.fetch_add(1);
            if (i >= count || failed || job.cancel) return;
            std::string output;
            const int code = run_process(jobs[i].args, output, "");
            if (code == 0) {
                // Progress counts finished jobs, whichever thread finished them. For example, 3 of
                // 12 done gives 0.25.
                uint64_t done = finished.fetch_add(1) + 1;
                job.set_progress(double(done) / double(count));
                continue;
            }
            // The lock lets only the first real compiler failure fill `failure`. A stopped process
            // sets failed but leaves `failure` as it was.
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (code == kStopped) {  // the launcher is ending: not the compiler's failure
                failed = true;
                return;
            }
            if (!failed) failure = kiln::shown_path(jobs[i].source) + ":\n" + output;
            failed = true;
            return;
        }
    };

    std::vector<std::thread> threads;
    for (unsigned t = 0; t < slots; ++t) {
        try {
            threads.emplace_back(slot);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked; the ones running share the work
        }
    }
    // When no thread could be started, the calling thread runs every job itself.
    if (threads.empty()) slot();
    for (std::thread& thread : threads) thread.join();
    return !failed && !job.cancel;
}

std::string expand_modules(const std::string& text, const std::string& modules) {
    static const std::string kKey = "{modules}";
    std::string out;
    size_t from = 0;
    // The search resumes in `text` after each key, never in `out`, so a modules path containing
    // "{modules}" is not expanded again. For example, "a{modules}b" with "m" gives "amb".
    for (size_t at; (at = text.find(kKey, from)) != std::string::npos; from = at + kKey.size())
        out += text.substr(from, at - from) + modules;
    return out + text.substr(from);
}

}  // namespace launcher
