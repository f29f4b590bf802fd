/*
 * POSIX form of the clock services, using the reentrant localtime_r and timegm.
 */
#include "clock.h"

namespace kiln::platform {

bool local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

std::time_t utc_seconds(std::tm& time) { return timegm(&time); }

}  // namespace kiln::platform
