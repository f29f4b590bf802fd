#pragma once
// A launcher started by the test as a process of its own, so that the test can end it from
// outside (SIGKILL or SIGTERM on POSIX, TerminateProcess on Windows) and look for what it
// left running. Its output goes nowhere: the test reads its log.
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
extern char** environ;
#endif

#include "kiln/utf16.h"

struct Child {
#ifdef _WIN32
    HANDLE process = nullptr;
#else
    pid_t pid = -1;
#endif
    bool started = false;
    int code = -1;

    Child(const std::vector<std::string>& args, const std::string& cwd) {
#ifdef _WIN32
        std::wstring line;
        for (const std::string& arg : args) line += (line.empty() ? L"\"" : L" \"") + kiln::utf16_from_utf8(arg) + L"\"";
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = null;
        PROCESS_INFORMATION pi{};
        const std::wstring dir = kiln::utf16_from_utf8(cwd);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, dir.c_str(), &si, &pi);
        CloseHandle(null);
        if (started) {
            CloseHandle(pi.hThread);
            process = pi.hProcess;
        }
#else
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
#endif
    }
    ~Child() {
        if (started && code == -1) {
            kill();
            wait();
        }
    }
    void kill() {
#ifdef _WIN32
        TerminateProcess(process, 137);
#else
        ::kill(pid, SIGKILL);
#endif
    }
#ifndef _WIN32
    void signal(int number) { ::kill(pid, number); }
#endif
    int wait() {
#ifdef _WIN32
        WaitForSingleObject(process, INFINITE);
        DWORD exit = 1;
        GetExitCodeProcess(process, &exit);
        CloseHandle(process);
        code = int(exit);
#else
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
        return code;
    }
};

// Whether the process with that id still runs (a zombie counts as ended).
inline bool process_runs(int id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process) return false;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
#else
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
#endif
}

// Polls for a condition with a cap far beyond what it takes on a loaded machine.
inline bool eventually(const std::function<bool()>& condition, int seconds = 90) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}
