// How long the home page shows a finished job's result.
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "paths.h"
#include "shell_state.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

bool g_known = false;  // the state below belongs to a finished job
uint64_t g_run = 0;    // that job
fs::file_time_type g_stamp_then;
bool g_dismissed = false;

// A build that succeeds, in any launcher, writes the stamp last.
fs::file_time_type stamp_time() {
    std::error_code ec;
    const fs::file_time_type at = fs::last_write_time(kiln::fs_path(paths().base + "cache/" + "build.stamp"), ec);
    return ec ? fs::file_time_type::min() : at;
}

}  // namespace

bool job_result_shown() {
    const Job& job = shell().job;
    if (!job.done) return true;
    if (!g_known || job.runs != g_run) {
        g_known = true;
        g_run = job.runs;
        g_dismissed = false;
        g_stamp_then = stamp_time();
    } else if (!g_dismissed && stamp_time() != g_stamp_then) {
        g_dismissed = true;
    }
    return !g_dismissed;
}

void job_result_dismiss() {
    job_result_shown();
    g_dismissed = true;
}

}  // namespace launcher
