#pragma once
// Every outside program the launcher runs goes through here. Arguments are UTF-8; the first
// one is the program's full path. Nothing here writes to the log.
#include <functional>
#include <string>
#include <vector>

namespace launcher {

// Runs the program to its end with standard input from the null device, appending its
// standard output and error (interleaved) to output. Returns its exit code, or -1 when it
// cannot be started; then output becomes "cannot start " + args[0]. -1 with output as it was
// when no pipe for the output can be made.
// The reading ends when the program has ended, with everything it wrote taken: a process it
// started and left running, which may hold its output open, is not waited for.
int run_process(const std::vector<std::string>& args, std::string& output, const std::string& cwd);

// What run_process_limited returns for a program it had to stop.
constexpr int kTimedOut = -2;

// As run_process, but a program (with the processes it started) that is still running after
// limit_ms milliseconds is killed; then the result is kTimedOut and output holds what it had
// printed so far.
int run_process_limited(const std::vector<std::string>& args, std::string& output, const std::string& cwd,
                        int limit_ms);

// What run_process returns for a program it stopped on request, or did not start because the
// launcher is ending.
constexpr int kStopped = -3;

// As run_process, but the program is killed as soon as stop() says true (asked every few
// milliseconds); then the result is kStopped and output holds what it had printed so far.
// (This header is named like a system one that mingw's pthread.h includes: it keeps to
// <functional>, <string> and <vector>.)
int run_process(const std::vector<std::string>& args, std::string& output, const std::string& cwd,
                const std::function<bool()>& stop);

// The launcher is ending: every program that the run functions run now is killed and waited
// for, and none starts any more (kStopped). What start_process started (the game, a new
// launcher) is left running.
void end_child_processes();
// Whether end_child_processes was called.
bool child_processes_ending();

// Starts the program and returns at once; on_exit (when given) runs on a waiter thread once
// the program has ended, with its exit code. False when it cannot be started (on_exit is then
// never called).
bool start_process(const std::vector<std::string>& args, const std::string& cwd, std::function<void(int)> on_exit);

// Full path of a tool of the operating system: "curl" or "tar" (one that also reads .zip). A test
// names the folder they are taken from with VK3_SYSTEM_TOOLS.
std::string system_tool(const char* name);

// What the player reads when the tool at path (a system_tool result) is missing: its name and
// where it was looked for; "" when it is there.
std::string missing_tool(const std::string& path);

// The executable name the game runs under: "tkvp.exe", or the value of VK3_GAME_PROCESS when
// that is set, so that a test can look for a process of its own instead of any game on the machine.
std::string game_process_name();

// Whether a process of game_process_name() runs (any letter case); true when that cannot be told.
bool game_process_running();

}  // namespace launcher
