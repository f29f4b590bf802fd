// The POSIX side of the test support.
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "kiln/arguments.h"

extern char** environ;

namespace test_support {

namespace {

// Turns a waitpid status into a shell-style code: the exit status, or 128 plus the signal number
// when a signal killed the child (SIGKILL gives 137), else -1.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int process_id() { return int(::getpid()); }

std::string utf8(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path path_from_utf8(const std::string& text) { return std::filesystem::path(text); }

// mkdtemp replaces the six X's in place with a unique suffix and creates the folder. On failure
// the current test is marked failed and an empty path comes back.
std::filesystem::path make_temp_folder(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vk3-" + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern << ": " << std::strerror(errno);
        return {};
    }
    return pattern;
}

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

void set_time_zone(const std::string& tz) {
    set_env("TZ", tz);
    ::tzset();
}

// Opens or creates the file and blocks in flock until the exclusive lock is granted. If open
// fails, no handle is kept and held is not set. Closing the descriptor in the destructor releases
// the lock.
FileLock::FileLock(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    handle = fd;
    held = ::flock(fd, LOCK_EX) == 0;
}

FileLock::~FileLock() {
    if (handle >= 0) ::close(int(handle));
}

bool append_whole(const std::filesystem::path& file, const std::string& text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t n = ::write(fd, text.data(), text.size());  // one write to an O_APPEND file lands whole
    return ::close(fd) == 0 && n == ssize_t(text.size());
}

// Sets the immutable attribute with chattr, which needs that tool and the matching privilege. held
// records success; why keeps the exit code and the combined output so a test can explain a skip.
UndeletableFile::UndeletableFile(const std::filesystem::path& path) : file(path) {
    RunResult r = run_program({"chattr", "+i", path.string()});
    held = r.code == 0;
    if (!held) why = "chattr +i failed (" + std::to_string(r.code) + "): " + r.out;
}

UndeletableFile::~UndeletableFile() {
    if (held) run_program({"chattr", "-i", file.string()});
}

// Lowers only the soft RLIMIT_FSIZE and keeps the hard limit. The old soft value and the old
// SIGXFSZ handler are saved, and saved_valid tells the destructor whether there is anything to
// restore.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    saved_soft = limit.rlim_cur;
    saved_valid = true;
    // Past the limit the kernel sends SIGXFSZ; ignored, the write fails with EFBIG instead.
    saved_handler = reinterpret_cast<intptr_t>(::signal(SIGXFSZ, SIG_IGN));
    limit.rlim_cur = bytes;
    active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Re-reads the limit so the current hard value is passed back unchanged, then restores the saved
// soft limit and signal disposition.
FileSizeLimit::~FileSizeLimit() {
    if (!saved_valid) return;
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(saved_soft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(saved_handler));
}

bool have_file_size_limit() { return true; }

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Opening the write end without blocking wakes a reader that is blocked in open on the fifo. With
// no reader waiting, the open fails and nothing happens.
void release_fifo(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}
bool have_resource_limits() { return true; }

// Searches PATH for argv[0] and runs it with stdin from /dev/null, stdout and stderr into one
// pipe, and an optional working folder. It reads until EOF, then reaps the child. An empty argv or
// a failed pipe returns the default result; a spawn failure puts the reason in out.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd) {
    RunResult r;
    if (argv.empty()) return r;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except through the dup2 onto 1 and 2, and
    // out of any other program spawned at the same time.
    if (::pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        r.out = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return r;
    }
    char buf[4096];
    ssize_t n;
    // A read interrupted by a signal is retried; the loop stops at EOF or at any other error.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.code = exit_code(status);
    return r;
}

std::vector<std::string> arguments(int argc, char** argv) { return kiln::program_arguments(argc, argv); }

bool host_tools_available() { return true; }

// The command runs inside braces with stderr joined to stdout. The newline before } lets the
// command end in a comment or without a semicolon.
RunResult run_host(const std::string& command) {
    return run_program({"/bin/sh", "-c", "{ " + command + "\n} 2>&1"});
}

// Counts the lines of /proc/self/maps that end with the file's canonical path, that is, how many
// mappings of it this process holds. Gives 0 when the path cannot be resolved.
int mappings_of(const std::filesystem::path& file) {
    std::error_code ec;
    const std::string real = std::filesystem::canonical(file, ec).string();
    if (ec) return 0;
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= real.size() && line.compare(line.size() - real.size(), real.size(), real) == 0) ++n;
    return n;
}

std::string host_path(const std::filesystem::path& path) { return path.string(); }

// Runs sh -c "exec command" so that the shell is replaced by the command and the SIGTERM in the
// destructor reaches it directly. stdout goes to a pipe that read_line drains, and stderr is
// inherited. started stays false if the pipe or the spawn fails.
HostProcess::HostProcess(const std::string& command) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string script = "exec " + command;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t child = -1;
    int rc = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return;
    }
    pid = int(child);
    handle = fds[0];
    started = true;
}

// Closes the pipe first, then sends SIGTERM and reaps the child, retrying waitpid on EINTR.
HostProcess::~HostProcess() {
    if (handle >= 0) ::close(int(handle));
    if (pid > 0) {
        ::kill(pid_t(pid), SIGTERM);
        while (::waitpid(pid_t(pid), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Returns the next complete line without its newline, reading more into pending as needed. Gives
// an empty string on timeout or once the pipe has closed with no full line left; a partial last
// line is never returned.
std::string HostProcess::read_line(int timeout_ms) {
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (size_t nl = pending.find('\n'); nl != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return line;
        }
        if (handle < 0) return {};
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Milliseconds left since the monotonic start: a timeout of 500 with 120 ms gone gives 380
        // for poll.
        long long left = timeout_ms - ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0) return {};
        struct pollfd p {int(handle), POLLIN, 0};
        // A timeout or an interrupted poll loops back, where the left check ends the wait.
        if (::poll(&p, 1, int(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(int(handle), buf, sizeof buf);
        // EOF or a read error closes the handle, so later calls only drain what is already in
        // pending.
        if (n <= 0) {
            ::close(int(handle));
            handle = -1;
            continue;
        }
        pending.append(buf, size_t(n));
    }
}

std::filesystem::path program_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void binary_stdio() {}

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
    std::error_code ec;
    if (folder)
        std::filesystem::create_directory_symlink(target, link, ec);
    else
        std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

bool system_makes_links() { return true; }

void set_write_time(const std::filesystem::path& file, std::filesystem::file_time_type when) {
    std::filesystem::last_write_time(file, when);
}

// POSIX has no short names, and the empty string means none.
std::string short_name(const std::filesystem::path&) { return ""; }

}  // namespace test_support
