// Running curl for one download, with the shared time limits and progress from the file's size.
#include "download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "process.h"

namespace launcher {

// One set of limits for every download, handed out by reference so that callers can set its
// fields.
DownloadLimits& download_limits() {
    static DownloadLimits limits;
    return limits;
}

std::vector<std::string> download_limit_args(uint64_t size) {
    const DownloadLimits& limits = download_limits();
    // The total is at least min_total_seconds, or, with a minimum rate, the connect time plus size
    // at that rate: 1,000,000 bytes at 50,000 a second with 10 connect seconds gives 30 seconds.
    uint64_t total = uint64_t(limits.min_total_seconds);
    if (limits.min_rate > 0) total = std::max(total, uint64_t(limits.connect_seconds) + size / limits.min_rate);
    // A speed limit of 1 for stall_seconds ends a transfer that moves less than one byte a second
    // for that long.
    return {"--connect-timeout", std::to_string(limits.connect_seconds),
            "--speed-limit",     "1",
            "--speed-time",      std::to_string(limits.stall_seconds),
            "--max-time",        std::to_string(total)};
}

bool download_worth_retrying(int code, const std::string& output) {
    // curl's codes 5 and 6 (proxy or host not resolved) and 28 (timeout) may pass; 22, an HTTP
    // error, only with one of the statuses below in curl's text.
    if (code == 5 || code == 6 || code == 28) return true;
    if (code != 22) return false;
    for (const char* status : {"408", "429", "500", "502", "503", "504"})
        if (output.find(std::string("returned error: ") + status) != std::string::npos) return true;
    return false;
}

std::string retry_text(int attempt, int attempts, const std::string& reason) {
    char head[96];
    // The head is formatted in the current language into 96 bytes, which snprintf cuts rather than
    // overruns.
    std::snprintf(head, sizeof head, kiln::tr("Trying again (%d of %d): ", "Tentando de novo (%d de %d): "), attempt,
                  attempts);
    return head + reason;
}

namespace {

// Waits out the pause before a further try in short steps, so that a stop is felt at once.
void pause_unless_stopped(int ms, const std::function<bool()>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    while (std::chrono::steady_clock::now() < until && !(stop && stop()))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int run_once(const std::vector<std::string>& args, const std::string& folder, const std::string& relative,
             const std::function<void(uint64_t)>& progress, std::string& output, const std::function<bool()>& stop) {
    // curl writes through whatever it finds at its output's name (a link, a pipe): it finds a
    // new empty file of ours there instead
    std::error_code made;
    FILE* fresh = kiln::create_new_file(kiln::fs_path(folder + relative), made);
    if (!fresh) {
        const std::string shown = kiln::shown_path(relative);
        output += "cannot create " + shown + ": " + kiln::error_text(made, shown) + "\n";
        return -1;
    }
    // Closed at once: curl writes the file itself; it only has to exist as ours first.
    std::fclose(fresh);
    int code = -1;
    std::atomic<bool> finished{false};
    // curl runs on its own thread so that this one can read the file's size for progress every 200
    // ms.
    std::thread runner([&] {
        code = run_process(args, output, folder, [&stop] { return stop && stop(); });
        finished.store(true);
    });
    const std::filesystem::path dest = kiln::fs_path(folder + relative);
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::error_code ec;
        // A size that cannot be read is skipped, not reported as zero.
        uint64_t now = std::filesystem::file_size(dest, ec);
        if (progress && !ec) progress(now);
    }
    runner.join();
    return code;
}

// A stopped download leaves no file: half a file is no file.
int stopped(const std::string& folder, const std::string& relative) {
    std::error_code ec;
    std::filesystem::remove(kiln::fs_path(folder + relative), ec);
    return kStopped;
}

}  // namespace

int run_download(const std::vector<std::string>& args, const std::string& folder, const std::string& relative,
                 const std::function<void(uint64_t)>& progress, std::string& output, const RetryNotice& on_retry,
                 const std::function<bool()>& stop) {
    const int attempts = std::max(1, download_limits().attempts);
    int wait_ms = download_limits().retry_wait_ms;
    for (int attempt = 1;; ++attempt) {
        std::string out;
        int code = run_once(args, folder, relative, progress, out, stop);
        // A failure while a stop is asked counts as stopped, whatever curl's code, and its partial
        // file is removed.
        if (code == kStopped || (code != 0 && stop && stop())) {
            output += out;
            return stopped(folder, relative);
        }
        // Output from earlier tries is dropped; only the last try's text reaches output.
        if (code == 0 || attempt >= attempts || !download_worth_retrying(code, out)) {
            output += out;
            return code;
        }
        const std::string reason = kiln::first_paragraph(out);
        kiln::log_printf("[download] try %d of %d failed (curl %d): %s; trying again\n", attempt, attempts, code,
                         reason.c_str());
        // on_retry hears the number of the try about to start.
        if (on_retry) on_retry(attempt + 1, attempts, reason);
        pause_unless_stopped(wait_ms, stop);
        // The pause doubles: with retry_wait_ms 1000, tries 2, 3 and 4 wait 1, 2 and 4 seconds.
        wait_ms *= 2;
        // A stop during the pause ends here without another try.
        if (stop && stop()) return stopped(folder, relative);
    }
}

}  // namespace launcher
