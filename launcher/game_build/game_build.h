#pragma once
// The build step of the job: recompile, compile on several threads, link.
#include <string>
#include <vector>

#include "job.h"

namespace launcher {

// build_game with a given number of compile threads (build_game takes compile_slots of the
// hardware threads).
bool build_game(Job& job, unsigned slots);

// One compiler run.
struct CompileJob {
    std::vector<std::string> args;  // the whole command line, the driver first
    std::string source;             // named in the failure text
};

// Compile threads for a number of hardware threads: four fifths, at least one.
unsigned compile_slots(unsigned hardware_threads);

// Runs the jobs on `slots` threads, one job at a time each, updating the job's progress.
// False when a compiler failed (failure = its source, ":\n" and its output, the first failure
// only), was stopped (failure stays empty) or the job was cancelled.
bool run_jobs(Job& job, const std::vector<CompileJob>& jobs, unsigned slots, std::string& failure);

// The manifest template with every "{modules}" replaced by the modules folder; the inserted
// text is not searched again.
std::string expand_modules(const std::string& text, const std::string& modules);

}  // namespace launcher
