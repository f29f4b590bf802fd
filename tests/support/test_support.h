#pragma once
// What the test programs need from the operating system, behind one small interface shared by
// every test folder. The POSIX side is test_support_posix.cpp, the Windows side (run under wine
// on the build machine) test_support_windows.cpp. Paths and texts are UTF-8 throughout.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// This process's id, for names that must not clash with another test program's.
int process_id();

// How many times slower than a plain build this build runs: a sanitizer build checks every memory
// access. A bound on time that a test cannot avoid is multiplied by it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kSlowdown = 4.0;
#elif defined(__has_feature)
inline constexpr double kSlowdown = __has_feature(address_sanitizer) ? 4.0 : 1.0;
#else
inline constexpr double kSlowdown = 1.0;
#endif

// A path as UTF-8 (std::filesystem::path::string() is the ANSI code page on Windows).
std::string utf8(const std::filesystem::path& path);
// A UTF-8 text as a path.
std::filesystem::path path_from_utf8(const std::string& text);

// Makes a fresh, empty folder "vk3-<tag>-<unique>" under the system's temporary folder and
// returns it; the caller removes it. Fails the calling test (and returns an empty path) when it
// cannot.
std::filesystem::path make_temp_folder(const std::string& tag);

// A fresh folder from make_temp_folder, removed with everything in it when the object goes away.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // A file or folder inside, as a UTF-8 path with '/' separators.
    std::string operator/(const std::string& name) const;
};

// Sets or removes an environment variable of this process: getenv, SDL and the programs this
// process starts all see the change.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// Sets the local time zone (a POSIX TZ value such as "UTC0" or "EST5EDT") and makes the C
// runtime read it again.
void set_time_zone(const std::string& tz);

// An exclusive lock on a file shared between processes (made when missing): the constructor
// blocks until the lock is held; the destructor lets go.
struct FileLock {
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held = false;
    intptr_t handle = -1;
};

// Appends text to a file (made when missing) as one piece, also while other processes append
// to it; false when it cannot. (A C runtime's append on Windows seeks to the end, then writes:
// two processes at once may write at the same place.)
bool append_whole(const std::filesystem::path& file, const std::string& text);

// Forcing write failures. While a FileSizeLimit lives, files this process writes cannot grow
// past `bytes`: writes beyond fail (no signal is raised). Only POSIX has such a limit; on Windows
// `active` is false, and a test uses another form (a file where a folder should be, or
// block_rename() at a rename target) or skips that case with GTEST_SKIP.
struct FileSizeLimit {
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active = false;
    uint64_t saved_soft = 0;
    bool saved_valid = false;
    intptr_t saved_handler = 0;
};
bool have_file_size_limit();
// Notes in the test's output (and its XML result) that one case of the running test is left out
// on this platform, and why: skipping the whole test would hide the cases that did run.
void leave_out(const std::string& reason);
// Whether a child can be started under resource limits of its own (setrlimit: address space,
// file size); only POSIX.
bool have_resource_limits();

// Makes a FIFO (named pipe) at path: opening it for reading waits for a writer. False where
// the file system has none (Windows).
bool make_fifo(const std::filesystem::path& path);
// Opens the FIFO for writing a moment, so that a reader waiting on it goes on.
void release_fifo(const std::filesystem::path& path);
// Runs work on a thread of its own and tells whether it returned with no writer at the FIFO:
// past a minute, far longer than a look at the file takes, writers let it go on.
bool returns_without_a_writer(const std::filesystem::path& fifo, const std::function<void()>& work);

// Sets a file's last write time to the 100 ns (mingw's std::filesystem::last_write_time keeps
// whole seconds on Windows).
void set_write_time(const std::filesystem::path& file, std::filesystem::file_time_type when);

// Makes `path` a non-empty folder, so that renaming a file onto it fails on every platform.
void block_rename(const std::filesystem::path& path);

// Keeps a file from being deleted while the object lives: on POSIX the immutable attribute (chattr,
// on a file system that has it), on Windows an open handle that shares no deletion. `held` says
// whether it worked; `why` says why not.
struct UndeletableFile {
    explicit UndeletableFile(const std::filesystem::path& file);
    ~UndeletableFile();
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;
    bool held = false;
    std::string why;
    std::filesystem::path file;
    intptr_t handle = -1;
};

// A finished program: its exit code (-1 when it could not be started; on POSIX 128 + the signal
// when a signal ended it) and its standard output and error together.
struct RunResult {
    int code = -1;
    std::string out;
};

// Runs a program of this platform and waits for it: argv[0] is a path or a name looked up in
// PATH, standard input is empty, the working folder `cwd` when not empty. Under wine it must be
// a Windows program: a Linux program cannot be started from there (use run_host).
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs a program as a player types it in a console window and returns what the window shows,
// as UTF-8 with LF line ends. On Windows through cmd.exe as `start /wait PROGRAM ARGS` (so that
// cmd waits for a GUI program too) in a pseudo console, whose cursor and colour sequences are
// left out; on POSIX the program's output, which a terminal shows as it comes.
RunResult run_in_console(const std::vector<std::string>& argv, const std::string& cwd);

// A program's console text with its line ends as LF: Windows programs write CRLF to text-mode
// standard output and error.
std::string lf_lines(std::string text);

// How many views of this file the process has mapped right now.
int mappings_of(const std::filesystem::path& file);

// A program's own arguments (argv[1] on) as UTF-8, for the small programs tests start: on
// Windows main's argv is in the ANSI code page, so they come from the wide command line.
std::vector<std::string> arguments(int argc, char** argv);

// Host tools: programs of the build machine (python3, zip, node, gzip, sha1sum, the ARM cross
// tools, g++). On POSIX they run directly. A Windows build runs under wine, which cannot start
// them, so it hands the commands to host_tools.py, a broker that a ctest fixture starts on the
// host; without the broker they are unavailable.
bool host_tools_available();
// Runs a POSIX shell command on the host and waits for it (output and error together).
RunResult run_host(const std::string& command);
// Whether `tool` is on the host's PATH.
bool have_host_tool(const std::string& tool);
// The host's spelling of one of this program's paths, for host commands (on POSIX, the path).
std::string host_path(const std::filesystem::path& path);
// host_path in single quotes, for a shell command.
std::string host_quote(const std::filesystem::path& path);

// A host program left running (a server) with its standard output captured; stopped and waited
// for when the object goes away.
struct HostProcess {
    explicit HostProcess(const std::string& command);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    bool started = false;
    // Waits up to `timeout_ms` for the next line of its standard output (without the newline);
    // empty when none came.
    std::string read_line(int timeout_ms = 10000);
    int pid = -1;
    intptr_t handle = -1;
    std::string id;
    std::string pending;  // output read but not yet returned
    size_t consumed = 0;  // bytes of the output file already read (Windows)
};

// The running program's own file, for a program that reads what lies beside it.
std::filesystem::path program_path();
// Standard output and error as bytes: no CRLF on Windows, for children whose output a test
// compares.
void binary_stdio();

// Makes a symbolic link at `link` that leads to `target` (kept as given: a relative target is
// relative to the link's folder). On Windows through CreateSymbolicLinkW, which mingw's
// std::filesystem lacks; wine 8 answers it with success and makes nothing, so under wine the
// host makes the link (through the host tools). False when it cannot.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);
// Whether programs of this platform can make symbolic links (an unpacker, say). wine 8's
// CreateSymbolicLinkW answers success and makes nothing.
bool system_makes_links();

// The short 8.3 name the system gives an existing entry (wine: "SCRE~0VF" for "screenshots"), or
// "" where it gives none (POSIX, or the name is already short).
std::string short_name(const std::filesystem::path& path);

}  // namespace test_support
