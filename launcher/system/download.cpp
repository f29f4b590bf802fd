// Running curl for one download, with the shared time limits and progress from the file's size.
#include "download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "kiln/files.h"
#include "process.h"

namespace launcher {

DownloadLimits& download_limits() {
    static DownloadLimits limits;
    return limits;
}

std::vector<std::string> download_limit_args(uint64_t size) {
    const DownloadLimits& limits = download_limits();
    uint64_t total = uint64_t(limits.min_total_seconds);
    if (limits.min_rate > 0) total = std::max(total, uint64_t(limits.connect_seconds) + size / limits.min_rate);
    return {"--connect-timeout", std::to_string(limits.connect_seconds),
            "--speed-limit",     "1",
            "--speed-time",      std::to_string(limits.stall_seconds),
            "--max-time",        std::to_string(total)};
}

int run_download(const std::vector<std::string>& args, const std::string& folder, const std::string& relative,
                 const std::function<void(uint64_t)>& progress, std::string& output) {
    int code = -1;
    std::atomic<bool> finished{false};
    std::thread runner([&] {
        code = run_process(args, output, folder);
        finished.store(true);
    });
    const std::filesystem::path dest = kiln::fs_path(folder + relative);
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::error_code ec;
        uint64_t now = std::filesystem::file_size(dest, ec);
        if (progress && !ec) progress(now);
    }
    runner.join();
    return code;
}

}  // namespace launcher
