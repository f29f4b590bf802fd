#pragma once
// The verbs end cleanly when they are told to stop from outside (SIGTERM, SIGINT or SIGHUP; a
// console's Ctrl+C, Ctrl+Break or closing on Windows): the tools they run are ended, their
// partial files removed, and the verb exits with 1 and a line that says so. The window has
// SDL's own handling, which turns such a request into a normal quit.
#include <functional>
#include <string>

namespace launcher {

// From now on a stop request calls on_stop (once, on a thread of its own), then ends every
// tool the process runs (end_child_processes).
void catch_stop_signals(std::function<void()> on_stop);

// The request's name ("SIGTERM" and so on), or nullptr when none came.
const char* stop_signal_name();

// "by SIGTERM" and so on, in the installation's language.
std::string stop_signal_cause();

// "error: stopped by SIGTERM: " + what + "\n", in the installation's language: the line a verb
// whose work the request ended writes before it exits with 1. A verb that finished its work
// says its own result instead, whenever the request came.
std::string stopped_line(const std::string& what);
// The line of the verbs that run tools (--prepare, --update).
std::string stopped_tools_line();

}  // namespace launcher
