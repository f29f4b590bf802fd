#pragma once
// Local-time services that differ between platforms; clock_posix.cpp and clock_windows.cpp.
#include <ctime>

namespace kiln::platform {

// The local broken-down time of t; false when the C library cannot convert it.
bool local_time(std::time_t t, std::tm& out);
// A broken-down time counted as seconds since the epoch as if it were UTC.
std::time_t utc_seconds(std::tm& time);

}  // namespace kiln::platform
