// Processes on POSIX: tools forked to die with the launcher, the game by posix_spawn, pipes
// that no other child inherits, /proc for the game check.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "child_processes.h"
#include "kiln/errors.h"
#include "process.h"

extern char** environ;

namespace launcher {
namespace {

std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return exit_code_of(status);
}

// Spawns args with the given descriptors as standard input and output/error (-1: inherit);
// own_group puts it in a process group of its own, so that it can be stopped with its children.
// Used for what must outlive the launcher (the game, a new launcher).
bool spawn(const std::vector<std::string>& args, const std::string& cwd, int in, int out, pid_t& pid,
           bool own_group = false) {
    if (args.empty()) return false;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, out, 2);
    }
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv = argv_of(args);
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

// As spawn, for a tool: the kernel kills it when the thread that started it ends, which also
// happens when the launcher is killed, so no tool runs on without the launcher. Between fork
// and exec the child only makes async-signal-safe calls. failure: the errno that kept it from
// starting.
bool spawn_tool(const std::vector<std::string>& args, const std::string& cwd, int in, int out, pid_t& pid,
                bool own_group, int& failure) {
    failure = EINVAL;
    if (args.empty()) return false;
    std::vector<char*> argv = argv_of(args);
    const char* dir = cwd.empty() ? nullptr : cwd.c_str();
    int report[2];  // the child's exec error, if any; closed by a successful exec
    if (::pipe2(report, O_CLOEXEC) != 0) {
        failure = errno;
        return false;
    }
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) {
        failure = errno;
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) {
        int error = 0;
        if (own_group) ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
        if (::getppid() != parent) ::_exit(127);  // the launcher ended before the line above
        if (error == 0 && in >= 0 && ::dup2(in, 0) < 0) error = errno;
        if (error == 0 && out >= 0 && (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)) error = errno;
        if (error == 0 && dir && ::chdir(dir) != 0) error = errno;
        if (error == 0) {
            ::execve(argv[0], argv.data(), environ);
            error = errno;
        }
        while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    if (own_group) ::setpgid(pid, pid);  // either side may come first; the other one fails harmlessly
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == ssize_t(sizeof error)) {
        wait_for(pid);
        failure = error;
        return false;
    }
    failure = 0;
    return true;
}

}  // namespace

namespace {

// How often a program's end is looked for while something it left behind keeps its pipe open.
constexpr int kEndCheckMs = 50;

// Takes what is waiting in the pipe now, without waiting for more.
void take_waiting(int fd, std::string& output) {
    char buffer[4096];
    int waiting = 0;
    while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        ssize_t n = ::read(fd, buffer, size_t(waiting) < sizeof buffer ? size_t(waiting) : sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        output.append(buffer, size_t(n));
    }
}

enum class Outcome { Ended, TimedOut, Stopped };

// Collects the program's output until it has ended (limit_ms < 0: no limit), reaps it and sets
// code to its exit code. Whatever the program wrote is in the pipe once it has ended, so its
// end ends the reading, not the pipe's: a process it left behind may hold the pipe open for as
// long as that one runs.
Outcome collect_output(int fd, pid_t pid, int limit_ms, const std::function<bool()>* stop, std::string& output,
                       int& code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
    char buffer[4096];
    bool open = true;
    for (;;) {
        if (children::stop_asked(stop)) return Outcome::Stopped;
        int wait_ms = kEndCheckMs;
        if (limit_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Outcome::TimedOut;
            if (left.count() < wait_ms) wait_ms = int(left.count());
        }
        if (open) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) > 0) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, size_t(n));
                if (n == 0 || (n < 0 && errno != EINTR)) open = false;  // every writer has closed it
            }
        } else {
            ::poll(nullptr, 0, wait_ms);  // nothing more can come: only the end is looked for
        }
        int status = 0;
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            if (open) take_waiting(fd, output);
            code = ended == pid ? exit_code_of(status) : 1;
            return Outcome::Ended;
        }
    }
}

// limit_ms < 0: no limit; stop may be null.
int run_with(const std::vector<std::string>& args, std::string& output, const std::string& cwd, int limit_ms,
             const std::function<bool()>* stop) {
    if (!children::enter()) return kStopped;
    struct Leave {
        ~Leave() { children::leave(); }
    } leave;
    // Close-on-exec on both ends: a child that another thread starts meanwhile keeps none of
    // them. dup2 in the child clears the flag.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int failure = errno;
    pid_t pid = 0;
    const bool own_group = limit_ms >= 0;
    bool started = null_fd >= 0 && spawn_tool(args, cwd, null_fd, pipe_fds[1], pid, own_group, failure);
    ::close(pipe_fds[1]);
    if (null_fd >= 0) ::close(null_fd);
    if (!started) {
        ::close(pipe_fds[0]);
        output = "cannot start " + (args.empty() ? std::string() : args[0]) + ": " +
                 kiln::error_text(std::error_code(failure, std::generic_category()));
        return -1;
    }
    int code = 1;
    const Outcome outcome = collect_output(pipe_fds[0], pid, limit_ms, stop, output, code);
    if (outcome != Outcome::Ended) {
        // The whole group where it has one: a child of the program could hold the pipe open.
        if (own_group) ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::close(pipe_fds[0]);
        wait_for(pid);
        return outcome == Outcome::TimedOut ? kTimedOut : kStopped;
    }
    ::close(pipe_fds[0]);
    return code;
}

}  // namespace

int run_process(const std::vector<std::string>& args, std::string& output, const std::string& cwd) {
    return run_with(args, output, cwd, -1, nullptr);
}

int run_process(const std::vector<std::string>& args, std::string& output, const std::string& cwd,
                const std::function<bool()>& stop) {
    return run_with(args, output, cwd, -1, &stop);
}

int run_process_limited(const std::vector<std::string>& args, std::string& output, const std::string& cwd,
                        int limit_ms) {
    return run_with(args, output, cwd, limit_ms < 0 ? 0 : limit_ms, nullptr);
}

bool start_process(const std::vector<std::string>& args, const std::string& cwd, std::function<void(int)> on_exit) {
    pid_t pid = 0;
    if (!spawn(args, cwd, -1, -1, pid)) return false;
    // Someone must reap the child even when nobody wants to hear of its end.
    std::thread([pid, on_exit = std::move(on_exit)] {
        const int code = wait_for(pid);
        if (on_exit) on_exit(code);
    }).detach();
    return true;
}

std::string system_tool(const char* name) {
    // GNU tar cannot read .zip archives; libarchive's tar can.
    std::string file = std::string(name) == "tar" ? "bsdtar" : name;
    if (const char* folder = std::getenv("VK3_SYSTEM_TOOLS")) return std::string(folder) + "/" + file;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        std::string path = dir + file;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string("/usr/bin/") + file;
}

bool game_process_running() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return true;
    // The kernel keeps the first 15 characters of a program's name.
    const std::string name = game_process_name().substr(0, 15);
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE* file = std::fopen(path, "re");
        if (!file) continue;  // ended meanwhile
        char stat[512];
        size_t n = std::fread(stat, 1, sizeof stat - 1, file);
        std::fclose(file);
        stat[n] = 0;
        // "pid (name) state ...": the name may hold parentheses, so take the last ')'.
        std::string line(stat);
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::string comm = line.substr(open + 1, close - open - 1);
        char state = close + 2 < line.size() ? line[close + 2] : '?';
        if (state != 'Z' && ::strcasecmp(comm.c_str(), name.c_str()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

}  // namespace launcher
