#pragma once
// How many hardware threads this process may run on: those of its CPU affinity, not all the
// machine's (a launcher started under taskset, start /affinity or in a container gets fewer).

namespace launcher {

// At least 1.
unsigned usable_hardware_threads();

}  // namespace launcher
