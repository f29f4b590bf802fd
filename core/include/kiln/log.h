#pragma once
// One process-wide log: standard error plus logs/launcher.log in the installation folder.
// Callers write whole lines, starting with their bracketed area and ending in "\n".
#include <filesystem>
#include <string>

namespace kiln {

// MinGW's own printf is Microsoft's unless told otherwise; the C++ runtime there uses the GNU one.
// GCC calls that format gnu_printf; clang (the game's compiler) knows only printf, which it checks
// the same way on that target.
#if defined(__MINGW32__) && !defined(__clang__)
#define KILN_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define KILN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define KILN_PRINTF_FORMAT(f, a)
#endif

KILN_PRINTF_FORMAT(1, 2)
void log_printf(const char* format, ...);
// A message for both places at once: standard error receives `brief` (a console wants one line),
// the log file `full` (the details, say a dump's digests). Whole lines, as for log_printf.
void log_brief(const std::string& brief, const std::string& full);
// A message's first paragraph as one line: its lines up to the first empty one, joined by
// spaces, without leading or trailing white space.
std::string first_paragraph(const std::string& text);
// A tool's output to end a log line with: without the line breaks it ends in, so that the
// line's own break leaves no empty line after it.
std::string without_final_breaks(const std::string& text);
// Names the log file: logs/<name>.log, the previous run's kept as <name>.old.log. The default is
// "launcher"; the game keeps its own, so that it never rotates the launcher's. Call before the
// first log_printf. Beside a running process that writes that log, another one writes
// logs/<name>-2.log (or -3 and so on, the first that none writes).
void log_set_name(const std::string& name);
// The log this process writes, as a message names it: "logs/launcher.log" (or "logs/launcher-2.log"...);
// the first name when it could not be opened. Opens the log when it is not open yet.
std::string log_file_name();
// The whole UTF-8 path of the log this process writes, "" when it could not be opened.
std::string log_file_path();

// The logs folder of an installation folder (a UTF-8 string, normally ending in a separator).
// Creates it; the first call in the process also moves loose log files into it.
std::filesystem::path logs_dir(const std::string& base);

}  // namespace kiln
