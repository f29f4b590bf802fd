/*
 * Formats the current local time as ISO 8601 with a +HH:MM or -HH:MM offset, or returns an empty
 * string when local time is unavailable.
 */
#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "kiln/achievements.h"

namespace kiln {

std::string local_timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!platform::local_time(now, local)) return "";
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::tm copy = local;
    long long offset = static_cast<long long>(platform::utc_seconds(copy)) - static_cast<long long>(now);
    // Offsets under a minute truncate to zero and print as +00:00; -18000 seconds gives -05:00.
    char sign = offset < -59 ? '-' : '+';
    long long minutes = std::llabs(offset / 60);
    std::snprintf(text + n, sizeof text - n, "%c%02d:%02d", sign, int((minutes / 60) % 100), int(minutes % 60));
    return text;
}

}  // namespace kiln
