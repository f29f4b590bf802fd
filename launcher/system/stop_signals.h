#pragma once
// The verbs end cleanly when they are told to stop from outside (SIGTERM, SIGINT or SIGHUP; a
// console's Ctrl+C, Ctrl+Break or closing on Windows): the tools they run are ended, their
// partial files removed, and the verb exits with 1 and a line that says so. The window has
// SDL's own handling, which turns such a request into a normal quit.
#include <functional>

namespace launcher {

// From now on a stop request calls on_stop (once, on a thread of its own), then ends every
// tool the process runs (end_child_processes).
void catch_stop_signals(std::function<void()> on_stop);

// The request's name ("SIGTERM" and so on), or nullptr when none came.
const char* stop_signal_name();

}  // namespace launcher
