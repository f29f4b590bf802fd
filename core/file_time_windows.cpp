// File times on Windows, from the system in 100 ns steps.
#include <windows.h>

#include <chrono>

#include "kiln/files.h"

namespace kiln {

namespace {

constexpr long long kUnixEpoch = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns

}  // namespace

// On failure, ec holds the system's own error number and the earliest file time is returned.
std::filesystem::file_time_type write_time(const std::filesystem::path& path, std::error_code& ec) {
    using namespace std::chrono;
    ec.clear();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        ec.assign(int(GetLastError()), std::system_category());
        return std::filesystem::file_time_type::min();
    }
    // FILETIME's two 32-bit halves are joined into one count of 100 ns ticks since 1601.
    const long long ticks = static_cast<long long>((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                   data.ftLastWriteTime.dwLowDateTime);
    // Each tick is 100 ns, so the count since 1970 becomes nanoseconds. file_clock::from_sys then
    // moves it onto the file clock, and the cast cuts it to file_time_type's own duration.
    const sys_time<nanoseconds> since_1970{nanoseconds((ticks - kUnixEpoch) * 100)};
    return time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(since_1970));
}

}  // namespace kiln
