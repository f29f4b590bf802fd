#pragma once
// The background job that prepares the game: pack the dump, extract the code, install the
// compiler, build. The worker and its readers share this record.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace launcher {

struct Job {
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};  // the worker's very last write; everything else is final then
    std::atomic<bool> ok{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;               // guards step, progress and log
    std::string step;
    double progress = 0;            // 0..1, negative while indeterminate
    std::string error;              // written by the worker only; read once done is set
    std::vector<std::string> log;
    std::atomic<bool> started{false};  // a job was ever started on this record
    uint64_t runs = 0;                 // jobs started on this record (by the starting thread)
    // Worker only, like error: roughly the free space the current step needs, and whether a
    // write of the job or of a tool said that the disk is full.
    uint64_t space_needed = 0;
    bool disk_full = false;
    bool disk_full_told = false;  // error already is the full-disk message

    void set_step(const std::string& text, double value);
    void set_progress(double value);
    void add_log(const std::string& text);
};

// Resets the record and starts the worker on a detached thread. Call only when job_idle().
// rebuild: recompile, compile and link even when the game is already built for this SDK.
void prepare_start(Job& job, const std::string& dump, bool rebuild = false);

// The step as the player reads it: "Stopping…" from the stop request until the job has ended.
// Call with job.mutex held.
std::string shown_step(const Job& job);

// No worker is active or still finishing, so a new job may start.
bool job_idle(const Job& job);

// Asks a running job to stop and waits until its worker has made its last write.
void job_stop_and_wait(Job& job);

// The worker's steps; each fills job.error on failure.
bool import_dump(Job& job, const std::string& dump);
bool ensure_toolchain(Job& job);
bool build_game(Job& job);

// "See logs/launcher.log for details.", naming the log this launcher writes.
std::string see_log();

// The first count lines of text, each ending in "\n".
std::string first_lines(const std::string& text, int count);

}  // namespace launcher
