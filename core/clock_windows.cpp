/*
 * Windows form of the clock services, using the C runtime's localtime_s and _mkgmtime.
 */
#include "clock.h"

namespace kiln::platform {

bool local_time(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

std::time_t utc_seconds(std::tm& time) { return _mkgmtime(&time); }

}  // namespace kiln::platform
