// The CPU affinity on Linux: sched_getaffinity, with a set large enough for any machine.
#include <sched.h>

#include <thread>
#include <vector>

#include "usable_cores.h"

namespace launcher {

unsigned usable_hardware_threads() {
    for (size_t cpus = 1024; cpus <= (size_t(1) << 20); cpus *= 8) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? unsigned(count) : 1;
        // EINVAL: the kernel knows more CPUs than the set holds
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace launcher
