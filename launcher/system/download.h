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

// Runs curl with args (its path first) on a thread of its own, in the folder (a UTF-8 path
// ending in a separator), writing the file that `relative` names below it (args give curl that
// relative name after "-o", so a folder name outside the system's code page never reaches a
// tool that takes narrow arguments); every 200 ms until it ends, progress (when given)
// receives the current size of that file. Returns curl's exit code, its output in output.
int run_download(const std::vector<std::string>& args, const std::string& folder, const std::string& relative,
                 const std::function<void(uint64_t)>& progress, std::string& output);

}  // namespace launcher
