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
    int attempts = 4;              // tries of one download when a try may be cured by another
    int retry_wait_ms = 1000;      // the wait before the second try, doubled before each further one
};

// The limits in force; tests shorten them.
DownloadLimits& download_limits();

// curl's limit options for a file of size bytes (0: not known): connect, stall, and a total
// per attempt that grows with the size so a slow but moving download can finish.
std::vector<std::string> download_limit_args(uint64_t size);

// Whether another try may cure a failed curl run: a stall or time-out, a name that did not
// resolve, or a server that said it is busy or broken for now (HTTP 408, 429, 500, 502-504).
bool download_worth_retrying(int code, const std::string& output);

// Called before each further try: its number, the number of tries, and why the last one failed
// (curl's message on one line).
using RetryNotice = std::function<void(int attempt, int attempts, const std::string& reason)>;

// What the player reads while a further try runs: "Trying again (2 of 4): " and the reason.
std::string retry_text(int attempt, int attempts, const std::string& reason);

// Runs curl with args (its path first) on a thread of its own, in the folder (a UTF-8 path
// ending in a separator), writing the file that `relative` names below it (args give curl that
// relative name after "-o", so a folder name outside the system's code page never reaches a
// tool that takes narrow arguments); every 200 ms until it ends, progress (when given)
// receives the current size of that file. A failure worth retrying is tried again, up to the
// limits' attempts, each retry logged and told to on_retry (when given). Returns curl's exit
// code of the last try, that try's output in output. When stop (when given) turns true, curl
// is killed at once and its partial file removed: the result is then kStopped, and no further
// try follows.
int run_download(const std::vector<std::string>& args, const std::string& folder, const std::string& relative,
                 const std::function<void(uint64_t)>& progress, std::string& output,
                 const RetryNotice& on_retry = {}, const std::function<bool()>& stop = {});

}  // namespace launcher
