#pragma once
// One file fetched with the system's curl, under the time limits that every download of the
// launcher shares (the compiler and the release packages).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace launcher {

struct DownloadLimits {
    int connect_seconds = 30;
    int stall_seconds = 60;        // less than one byte a second for this long ends an attempt
    int min_total_seconds = 3600;  // the total limit of one attempt, at least
    uint64_t min_rate = 8192;      // bytes a second the total limit still allows for the size
};

// The limits in force; tests shorten them.
DownloadLimits& download_limits();

// curl's limit options for a file of size bytes (0: not known): connect, stall, and a total
// per attempt that grows with the size so a slow but moving download can finish.
std::vector<std::string> download_limit_args(uint64_t size);

// Runs curl with args (its path first) on a thread of its own; every 200 ms until it ends,
// progress (when given) receives the current size of dest. Returns curl's exit code, its
// output in output.
int run_download(const std::vector<std::string>& args, const std::string& dest,
                 const std::function<void(uint64_t)>& progress, std::string& output);

}  // namespace launcher
