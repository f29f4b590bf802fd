#include "job.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "build_lock.h"
#include "disk_check.h"
#include "file_lock.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "paths.h"
#include "readiness.h"

namespace launcher {
namespace {

void finish(Job& job, bool ok) {
    const bool cancelled = job.cancel;  // read once: a late request must not split error from ok
    // a step stops without a message only when its tool was stopped
    if ((cancelled || !ok) && job.error.empty()) job.error = kiln::tr("Canceled.", "Cancelado.");
    job.ok = ok && !cancelled;
    job.running = false;  // before the last step, so that its progress reads as no step's
    if (job.ok)
        job.set_step(kiln::tr("Done!", "Pronto!"), 1);
    else
        job.set_step(kiln::tr("Stopped: ", "Parou: ") + job.error, 0);
    job.done = true;  // last touch of the record
}

void work(Job& job, const std::string dump, bool rebuild) {
    // One job at a time per installation, whichever launcher runs it. Only where the lock file
    // cannot be made because nothing can be written there (a read-only folder) do the steps go
    // on without it, to fail on their own or to find nothing to do.
    std::error_code ec;
    std::filesystem::create_directories(kiln::fs_path(paths().base + "cache"), ec);
    FileLock lock;
    const LockResult locked = try_lock_file(build_lock_path(), lock);
    if (locked != LockResult::Taken && !(locked == LockResult::Unavailable && !folder_writable(paths().base + "cache"))) {
        if (locked == LockResult::Held)
            kiln::log_printf("[prepare] another launcher is preparing the game in this installation\n");
        job.error = build_lock_refused_text(locked, lock.reason);
        finish(job, false);
        return;
    }
    bool ok = true;
    if (!dump.empty()) ok = import_dump(job, dump);
    // a stop request is honoured between the steps too, not only inside them
    if (ok && !job.cancel) ok = ensure_toolchain(job);
    if (ok && !job.cancel && (rebuild || readiness() != 3)) ok = build_game(job);
    if (!ok && !job.cancel) explain_full_disk(job);
    unlock_file(lock);
    finish(job, ok);
}

}  // namespace

void Job::set_step(const std::string& text, double value) {
    std::lock_guard<std::mutex> lock(mutex);
    step = text;
    progress = value;
    log.push_back("\xC2\xBB " + text);
    // job mutex first, then the log's own; a console gets the first paragraph alone
    kiln::log_brief("[prepare] " + kiln::first_paragraph(text) + "\n", "[prepare] " + text + "\n");
}

void Job::set_progress(double value) {
    std::lock_guard<std::mutex> lock(mutex);
    progress = value;
}

void Job::add_log(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(text);
}

void prepare_start(Job& job, const std::string& dump, bool rebuild) {
    job.running = true;
    job.done = false;
    job.ok = false;
    job.cancel = false;
    job.started = true;
    ++job.runs;
    job.error.clear();
    job.space_needed = 0;
    job.disk_full = false;
    job.disk_full_told = false;
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.log.clear();
    }
    try {
        std::thread(work, std::ref(job), dump, rebuild).detach();
    } catch (const std::system_error& e) {
        job.error = kiln::tr("Could not start the job: ", "Não foi possível iniciar o trabalho: ") + std::string(e.what());
        finish(job, false);
    }
}

std::string shown_step(const Job& job) {
    if (job.running && job.cancel) return kiln::tr("Stopping\xE2\x80\xA6", "Parando\xE2\x80\xA6");
    return job.step;
}

bool job_idle(const Job& job) { return !job.running && (job.done || !job.started); }

void job_stop_and_wait(Job& job) {
    if (!job.started) return;
    job.cancel = true;
    // done, not running: the worker clears running just before its last write
    while (!job.done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string see_log() {
    const std::string log = kiln::log_file_name();
    return kiln::language() == kiln::Language::pt ? "Veja os detalhes em " + log + "." : "See " + log + " for details.";
}

std::string first_lines(const std::string& text, int count) {
    std::string out;
    size_t start = 0;
    for (int i = 0; i < count && start < text.size(); ++i) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace launcher
