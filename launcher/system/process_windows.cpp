// Processes on Windows: CreateProcessW with UTF-16 command lines, one pipe for output and
// error, and a Toolhelp32 snapshot for the game check.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/utf16.h"
#include "child_processes.h"
#include "process.h"

namespace launcher {
namespace {

constexpr DWORD kPipeBytes = 1 << 16;  // the output is polled: room for what comes in between

std::wstring widen(const std::string& text) { return kiln::utf16_from_utf8(text); }

// One argument as CommandLineToArgvW splits it back.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::vector<std::string>& args) {
    std::wstring line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += L' ';
        append_argument(line, widen(args[i]));
    }
    return line;
}

// Starts the child with exactly the given handles inherited (in: standard input, out: output
// and error), so a child another thread starts meanwhile holds no copy of this one's pipe.
bool create_with_handles(std::wstring line, const std::string& cwd, HANDLE in, HANDLE out, PROCESS_INFORMATION& pi,
                         DWORD flags = 0) {
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    std::unique_ptr<char[]> storage(new char[bytes]);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &bytes)) return false;
    HANDLE inherited[2] = {in, out};
    bool ok = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                        nullptr, nullptr);
    if (ok) {
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = in;
        si.StartupInfo.hStdOutput = out;
        si.StartupInfo.hStdError = out;
        si.lpAttributeList = attributes;
        std::wstring dir = widen(cwd);
        ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | flags,
                            nullptr, dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
    }
    const DWORD error = ok ? 0 : GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(error);  // the reason a failed start gives
    return ok;
}

// What a start that failed for a moment says: wine, starting many programs at once under load,
// now and then loses one during its start-up and answers ERROR_INTERNAL_ERROR; Windows short of
// resources answers the others. Such a start is tried again a few times.
bool transient_start_failure(DWORD error) {
    return error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
           error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_COMMITMENT_LIMIT;
}
constexpr int kStartTries = 4;

// Starts the child with standard input from NUL and its output and error on a new pipe, whose
// read end comes back in read_end. False when it did not start: output is then "cannot start
// ...", or as it was when not even the pipe could be made.
bool start_piped(const std::vector<std::string>& args, const std::string& cwd, DWORD flags, PROCESS_INFORMATION& pi,
                 HANDLE& read_end, std::string& output) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE write_end = nullptr;
    read_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, kPipeBytes)) return false;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    bool started = false;
    DWORD failure = null_in == INVALID_HANDLE_VALUE ? GetLastError() : DWORD(ERROR_INVALID_PARAMETER);
    for (int tries = 0; !started && !args.empty() && null_in != INVALID_HANDLE_VALUE && tries < kStartTries; ++tries) {
        if (tries > 0) Sleep(DWORD(50 * tries));
        started = create_with_handles(command_line(args), cwd, null_in, write_end, pi, flags);
        failure = started ? 0 : GetLastError();
        if (!started && !transient_start_failure(failure)) break;
    }
    // wine runs a program that is not a Windows one (a script named .exe) as a host process and
    // gives no handle to wait on; Windows refuses to start such a file at all
    if (started && !pi.hProcess) {
        if (pi.hThread) CloseHandle(pi.hThread);
        pi = PROCESS_INFORMATION{};
        started = false;
        failure = ERROR_BAD_EXE_FORMAT;
    }
    // the child holds its own copies: the pipe ends once it (and what it started) is gone
    CloseHandle(write_end);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (!started) {
        CloseHandle(read_end);
        const std::string program = args.empty() ? std::string() : args[0];
        output = "cannot start " + kiln::shown_path(program) + ": " +
                 kiln::error_text(std::error_code(int(failure), std::system_category()),
                                  kiln::utf8_string(kiln::fs_path(program).filename()));
    }
    return started;
}

// Takes what is waiting in the pipe without blocking; false once every writer has closed it.
bool take_waiting(HANDLE pipe, std::string& output) {
    char buffer[4096];
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
        if (waiting == 0) return true;
        DWORD n = 0;
        if (!ReadFile(pipe, buffer, waiting < sizeof buffer ? waiting : DWORD(sizeof buffer), &n, nullptr) || n == 0)
            return false;
        output.append(buffer, n);
    }
}

enum class Outcome { Ended, TimedOut, Stopped };

// Collects the child's output until it has ended and the pipe is empty (limit_ms negative: no
// limit). Whatever the child wrote is in the pipe once it has ended, so the end of the process
// ends the wait, not the end of the pipe: a process the child left behind may hold the pipe
// open for ever (under wine, the desktop process a window starts).
Outcome collect_output(HANDLE pipe, HANDLE process, int limit_ms, const std::function<bool()>* stop, std::string& output) {
    const ULONGLONG until = GetTickCount64() + ULONGLONG(limit_ms < 0 ? 0 : limit_ms);
    bool open = true;
    for (;;) {
        if (children::stop_asked(stop)) return Outcome::Stopped;
        if (open) open = take_waiting(pipe, output);
        const DWORD waited = WaitForSingleObject(process, open ? 5 : 50);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) {  // a wait that fails would fail at once for ever
            if (open) take_waiting(pipe, output);
            return Outcome::Ended;
        }
        if (limit_ms >= 0 && GetTickCount64() >= until) return Outcome::TimedOut;
    }
}

int exit_code_of(PROCESS_INFORMATION& pi) {
    DWORD code = 1;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 1;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return int(int32_t(code));
}

}  // namespace

namespace {

// limit_ms negative: no limit; stop may be null. Every program runs in a job of its own that
// the system kills when the launcher's handle to it closes, so no tool outlives the launcher,
// however the launcher ends. A limited program's leftovers end with it, also after a normal
// end, so none keeps the pipe open; another one's are left to run once it has ended normally
// (curl and tar start nothing).
int run_with(const std::vector<std::string>& args, std::string& output, const std::string& cwd, int limit_ms,
             const std::function<bool()>* stop) {
    if (!children::enter()) return kStopped;
    struct Leave {
        ~Leave() { children::leave(); }
    } leave;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION pi{};
    HANDLE read_end = nullptr;
    if (!start_piped(args, cwd, job ? CREATE_SUSPENDED : 0, pi, read_end, output)) {
        if (job) CloseHandle(job);
        return -1;
    }
    const bool in_job = job && AssignProcessToJobObject(job, pi.hProcess);
    if (job) ResumeThread(pi.hThread);
    const Outcome outcome = collect_output(read_end, pi.hProcess, limit_ms, stop, output);
    if (in_job && (limit_ms >= 0 || outcome != Outcome::Ended))
        TerminateJobObject(job, 1);
    else if (outcome != Outcome::Ended)
        TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    take_waiting(read_end, output);  // what it wrote before the stop
    CloseHandle(read_end);
    const int code = exit_code_of(pi);
    if (job) {
        if (in_job && limit_ms < 0 && outcome == Outcome::Ended) {
            // what the program left running goes on without it, as before the job
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION keep{};
            SetInformationJobObject(job, JobObjectExtendedLimitInformation, &keep, sizeof keep);
        }
        CloseHandle(job);
    }
    if (outcome == Outcome::TimedOut) return kTimedOut;
    return outcome == Outcome::Stopped ? kStopped : code;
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
    if (args.empty()) return false;
    std::wstring line = command_line(args);
    std::wstring dir = widen(cwd);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    bool started = false;
    for (int tries = 0; !started && tries < kStartTries; ++tries) {
        if (tries > 0) Sleep(DWORD(50 * tries));
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 dir.empty() ? nullptr : dir.c_str(), &si, &pi);
        if (!started && !transient_start_failure(GetLastError())) break;
    }
    if (!started) return false;
    CloseHandle(pi.hThread);
    if (!on_exit) {
        CloseHandle(pi.hProcess);
        return true;
    }
    std::thread([process = pi.hProcess, on_exit = std::move(on_exit)] {
        WaitForSingleObject(process, INFINITE);
        DWORD code = 1;
        if (!GetExitCodeProcess(process, &code)) code = 1;
        CloseHandle(process);
        on_exit(int(code));
    }).detach();
    return true;
}

std::string system_tool(const char* name) {
    if (const wchar_t* chosen = _wgetenv(L"VK3_SYSTEM_TOOLS"))
        return kiln::utf8_from_utf16(chosen) + "\\" + name + ".exe";
    wchar_t folder[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    std::string dir = n > 0 && n < MAX_PATH ? kiln::utf8_from_utf16(std::wstring_view(folder, n)) : std::string();
    return dir + "\\" + name + ".exe";
}

bool game_process_running() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return true;
    const std::wstring name = widen(game_process_name());
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szExeFile, name.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

}  // namespace launcher
