#include "prepare_cli.h"

#include <chrono>
#include <thread>

#include "job.h"
#include "kiln/log.h"
#include "paths.h"
#include "readiness.h"
#include "stop_signals.h"
#include "version.h"

namespace launcher {

namespace {

Job& cli_job() {
    static Job job;  // outlives the worker, which may still be returning when we exit
    return job;
}

}  // namespace

bool progress_line_due(int previous, int reading) { return reading >= 0 && reading / 10 != previous / 10; }

void prepare_stop() { cli_job().cancel = true; }

int prepare_cli(const std::string& dump) {
    Job& job = cli_job();
    kiln::log_printf("[launcher] %s in %s (sdk %s)\n", kVersion, paths().base.c_str(), sdk_version().c_str());
    int state = readiness();
    if (state == 0) {
        kiln::log_printf("error: no sdk/ next to the launcher\n");
        return 1;
    }
    if (state == 1 && dump.empty()) {
        kiln::log_printf("error: the dump is needed: vk3-frontend --prepare <dump.nds>\n");
        return 1;
    }
    prepare_start(job, dump);
    int previous = -1;
    while (!job.done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::lock_guard<std::mutex> lock(job.mutex);
        if (!job.running) continue;  // the final step says how it ended
        int reading = job.progress < 0 ? -1 : int(job.progress * 100);
        if (progress_line_due(previous, reading)) kiln::log_printf("[prepare] %d%%\n", reading);
        previous = reading;
    }
    if (!job.ok) {
        if (stop_signal_name()) {
            kiln::log_printf("%s", stopped_tools_line().c_str());
            return 1;
        }
        // one line on the console; the whole text (a dump's digests, a tool's output) in the log
        kiln::log_brief("error: " + kiln::first_paragraph(job.error) + "\n", "error: " + job.error + "\n");
        return 1;
    }
    return 0;
}

}  // namespace launcher
