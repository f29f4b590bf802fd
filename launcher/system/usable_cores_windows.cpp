// The CPU affinity on Windows: the process's affinity mask (within its processor group).
#include <windows.h>

#include <bitset>
#include <thread>

#include "usable_cores.h"

namespace launcher {

unsigned usable_hardware_threads() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace launcher
