#pragma once
// vk3-frontend --prepare [dump]: the build job without a window.
#include <string>

namespace launcher {

// Runs the job to its end, reporting progress in the log; the process exit code.
int prepare_cli(const std::string& dump);

// Asks the job of prepare_cli to stop (a stop request from outside); nothing when none runs.
void prepare_stop();

// The line "[prepare] N%" is due when the tens of the reading changed (readings < 0: none).
bool progress_line_due(int previous, int reading);

}  // namespace launcher
