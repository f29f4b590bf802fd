// The Windows side of the test support. Tests run under wine on the build machine, so host tools
// go through host_tools.py, the broker a ctest fixture starts on the host: a request is a file
// in its folder, the answer two files beside it.
#include "test_support.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "kiln/arguments.h"
#include "kiln/utf16.h"

#ifndef VK3_HOST_TOOLS_DIR
// With no build-time folder, the broker can be found only through VK3_HOST_TOOLS.
#define VK3_HOST_TOOLS_DIR ""
#endif

namespace test_support {

namespace {

std::wstring wide(const std::string& text) { return kiln::utf16_from_utf8(text); }

std::string narrow(const std::wstring& text) { return kiln::utf8_from_utf16(text); }

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The broker's folder as this program sees it: a host path lives on wine's drive Z:.
std::filesystem::path broker_folder() {
    const char* env = std::getenv("VK3_HOST_TOOLS");
    // An empty environment variable counts as unset and falls back to the build-time folder.
    std::string dir = env && *env ? env : VK3_HOST_TOOLS_DIR;
    if (dir.empty()) return {};
    // A POSIX path such as /tmp/b becomes Z:/tmp/b.
    if (dir[0] == '/') dir = "Z:" + dir;
    return path_from_utf8(dir);
}

// Reads the whole file as raw bytes; a missing or unreadable file gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The system's text for an error number, with the number ("Access denied. (error 5)"):
// std::error_code on mingw gives an errno text for it, which names another failure.
std::string system_error_text(DWORD error) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, hence the
    // pointer-to-pointer cast and the LocalFree. Trailing line breaks and spaces are trimmed, and
    // an empty result becomes "unknown error".
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring said = n && text ? std::wstring(text, n) : L"";
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L' ')) said.pop_back();
    return (said.empty() ? std::string("unknown error") : narrow(said)) + " (error " + std::to_string(error) + ")";
}

// Puts a request file in place whole: written aside, then renamed to its final name. Empty when
// it is in place, else why not.
std::string put_request(const std::filesystem::path& dir, const std::string& id, const std::string& text) {
    // Because the text is written under a .tmp name first, a name ending in .req only ever names a
    // complete request.
    std::filesystem::path tmp = dir / (id + ".tmp"), req = dir / (id + ".req");
    {
        std::ofstream out(tmp, std::ios::binary);
        out << text;
        if (!out.flush()) return "cannot write " + narrow(tmp.wstring());
    }
    if (MoveFileExW(tmp.c_str(), req.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD error = GetLastError();
    // wine's server renames the file, then asks the host for the new name's real path: when the
    // broker has taken the request in between, the rename is done but reported as failed (not
    // enough memory). Nothing else moves this file.
    if (GetFileAttributesW(tmp.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return "cannot rename " + narrow(tmp.wstring()) + " to " + narrow(req.filename().wstring()) + ": " +
           system_error_text(error);
}

// Ids join the process id, milliseconds since boot and a counter, as in "1234-98765-3", so
// requests from parallel processes and threads get distinct file names.
std::string next_id() {
    static std::atomic<int> counter{0};  // tests ask from several threads
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(++counter);
}

}  // namespace

int process_id() { return int(GetCurrentProcessId()); }

std::string utf8(const std::filesystem::path& path) { return narrow(path.wstring()); }

std::filesystem::path path_from_utf8(const std::string& text) { return std::filesystem::path(wide(text)); }

std::filesystem::path make_temp_folder(const std::string& tag) {
    static unsigned counter = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // Tries up to 100 names. Only a name clash moves on to the next try, and any other error gives
    // up at once. The counter gives each try a new name even within the same tick.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir =
            base / path_from_utf8("vk3-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount64() % 100000) + "-" + std::to_string(++counter));
        if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    ADD_FAILURE() << "cannot make a temporary folder in " << utf8(base);
    return {};
}

// Sets both the C runtime's copy, which getenv and _tzset read, and the process environment, which
// CreateProcessW hands to children.
void set_env(const std::string& name, const std::string& value) {
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_env(const std::string& name) {
    // An empty value removes the variable from the runtime's environment, and a null value removes
    // it from the process environment.
    _wputenv_s(wide(name).c_str(), L"");
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

void set_time_zone(const std::string& tz) {
    set_env("TZ", tz);
    _tzset();
}

// Opens shared for read and write so that other lockers can open the file too. LockFileEx then
// blocks until it holds the whole range, MAXDWORD in both halves, exclusively. Closing the handle
// releases the lock.
FileLock::FileLock(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    handle = reinterpret_cast<intptr_t>(h);
    OVERLAPPED at{};
    held = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

FileLock::~FileLock() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Returns false if the file cannot be opened or locked, if seeking or writing fails, or if fewer
// bytes are written than given.
bool append_whole(const std::filesystem::path& file, const std::string& text) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // the end is found and written under a lock that every appender takes
    OVERLAPPED at{};
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) != 0;
    LARGE_INTEGER none{};
    DWORD written = 0;
    const bool ok = locked && SetFilePointerEx(h, none, nullptr, FILE_END) &&
                    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    if (locked) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(h);
    return ok;
}

// Windows has no per-process file size limit.
UndeletableFile::UndeletableFile(const std::filesystem::path& path) : file(path) {
    // Holding a handle opened without FILE_SHARE_DELETE keeps the file from being deleted until
    // the destructor closes it. On failure, why records the system error number.
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    held = h != INVALID_HANDLE_VALUE;
    if (held)
        handle = intptr_t(h);
    else
        why = "cannot open " + utf8(path) + ": error " + std::to_string(GetLastError());
}

UndeletableFile::~UndeletableFile() {
    if (held) CloseHandle(HANDLE(handle));
}

// The size limit does nothing here; have_file_size_limit returning false lets tests skip.
FileSizeLimit::FileSizeLimit(uint64_t) {}
FileSizeLimit::~FileSizeLimit() {}
bool have_file_size_limit() { return false; }

// No fifos here: make_fifo reports failure and release_fifo has nothing to wake.
bool make_fifo(const std::filesystem::path&) { return false; }

void release_fifo(const std::filesystem::path&) {}
bool have_resource_limits() { return false; }

RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd) {
    RunResult r;
    if (argv.empty()) return r;
    std::wstring line;
    // Builds one command line, with each argument quoted for the child's parser.
    for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + quote_argument(wide(a));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return r;
    // Only the write end stays inheritable; the read end remains with this process.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);

    // Only the pipe and NUL go to the child, not whatever else this process has open.
    HANDLE handles[2] = {write_end, nul};
    SIZE_T size = 0;
    // This first call only reports the storage size one attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    // If the handle list cannot be set up, the child still starts, but it inherits every
    // inheritable handle.
    bool have_list = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                     UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                               sizeof handles, nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = write_end;
    si.StartupInfo.hStdError = write_end;
    if (have_list) si.lpAttributeList = attributes;
    PROCESS_INFORMATION pi{};
    std::wstring wcwd = wide(cwd);
    // CreateProcessW may write into the command line, so a mutable buffer is passed. Handle
    // inheritance must be TRUE even when the list restricts it.
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0),
                             nullptr, cwd.empty() ? nullptr : wcwd.c_str(), &si.StartupInfo, &pi);
    // Saved here because the cleanup calls below can overwrite the last error.
    DWORD error = GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attributes);
    // With this process's copy of the write end closed, ReadFile fails once the child and its
    // children have let go of the pipe, which ends the read loop.
    CloseHandle(write_end);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!ok) {
        CloseHandle(read_end);
        r.out = "cannot start " + argv[0] + " (error " + std::to_string(error) + ")";
        return r;
    }
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) r.out.append(buf, n);
    CloseHandle(read_end);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // The DWORD exit code is cast to int, so a status such as 0xC0000005 comes out negative.
    r.code = int(code);
    return r;
}

std::vector<std::string> arguments(int argc, char** argv) { return kiln::program_arguments(argc, argv); }

// The broker counts as running when its folder holds a file named ready.
bool host_tools_available() {
    std::filesystem::path dir = broker_folder();
    std::error_code ec;
    return !dir.empty() && std::filesystem::exists(dir / "ready", ec);
}

// Polls for the .code answer for up to 900 s, sleeping 1 ms, then 2, and so on up to 20 ms between
// checks. It then reads the output and the code and removes both answer files. Failures are
// reported in out, with code left at its default.
RunResult run_host(const std::string& command) {
    RunResult r;
    std::filesystem::path dir = broker_folder();
    if (!host_tools_available()) {
        r.out = "host tools are not available (the host_tools fixture is not running)";
        return r;
    }
    std::string id = next_id();
    // The request text is the word wait on its own line, followed by the command.
    if (std::string why = put_request(dir, id, "wait\n" + command); !why.empty()) {
        r.out = "cannot put a request in place: " + why;
        return r;
    }
    // The broker writes the output first and the exit code last.
    std::filesystem::path code = dir / (id + ".code");
    DWORD nap = 1;
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 900000;) {
        std::error_code ec;
        if (std::filesystem::exists(code, ec)) {
            r.out = slurp(dir / (id + ".out"));
            r.code = std::atoi(slurp(code).c_str());
            std::filesystem::remove(code, ec);
            std::filesystem::remove(dir / (id + ".out"), ec);
            return r;
        }
        Sleep(nap);
        if (nap < 20) ++nap;
    }
    r.out = "host command timed out: " + command;
    return r;
}

int mappings_of(const std::filesystem::path& file) {
    // A view's file name comes back as a device path (on Windows under \Device\HarddiskVolumeN,
    // under wine under \??\Z:): compare what follows the drive.
    std::error_code ec;
    // An absolute path C:\tmp\f.bin gives the tail \tmp\f.bin, which is compared
    // case-insensitively with the end of each mapped file's name.
    std::wstring full = std::filesystem::absolute(file, ec).wstring();
    if (ec || full.size() < 3 || full[1] != L':') return 0;
    const std::wstring tail = full.substr(2);
    int n = 0;
    MEMORY_BASIC_INFORMATION region;
    // Walks the address space region by region from address 0 until VirtualQuery fails past the
    // top.
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        // Counts only the region where a mapped view begins, so a view split into several regions
        // counts once.
        if (region.Type != MEM_MAPPED || region.BaseAddress != region.AllocationBase) continue;
        wchar_t name[MAX_PATH * 2];
        // A failed lookup returns 0, and since the tail is never empty it cannot match.
        DWORD length = K32GetMappedFileNameW(GetCurrentProcess(), region.BaseAddress, name, DWORD(std::size(name)));
        if (length >= tail.size() &&
            CompareStringOrdinal(name + length - tail.size(), int(tail.size()), tail.c_str(), int(tail.size()), TRUE) ==
                CSTR_EQUAL)
            ++n;
    }
    return n;
}

std::string host_path(const std::filesystem::path& path) {
    using Convert = char*(__cdecl*)(LPCWSTR);
    // Looked up once. Where kernel32 has no such export, convert is null and the fallback below
    // runs.
    static auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    std::filesystem::path full = std::filesystem::absolute(path);
    if (convert) {
        if (char* unix_name = convert(full.c_str())) {
            std::string out = unix_name;
            // The name comes back on the process heap and is freed there.
            HeapFree(GetProcessHeap(), 0, unix_name);
            return out;
        }
    }
    // The fallback flips separators and drops a Z: drive, so Z:\tmp\x gives /tmp/x; other drives
    // keep their letter.
    std::string out = utf8(full);
    for (char& c : out)
        if (c == '\\') c = '/';
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') out.erase(0, 2);
    return out;
}

// Places a request whose first line is start. read_line then follows the .out file, and the
// destructor asks for a stop. started is false when the broker is absent or the request cannot be
// placed.
HostProcess::HostProcess(const std::string& command) {
    std::filesystem::path dir = broker_folder();
    if (!host_tools_available()) return;
    id = next_id();
    started = put_request(dir, id, "start\n" + command).empty();
}

HostProcess::~HostProcess() {
    if (!started) return;
    std::filesystem::path dir = broker_folder();
    // The stop file is written directly, not through put_request.
    std::ofstream(dir / (id + ".stop")) << "stop\n";
    // The broker answers a stop with the exit code once the program is gone.
    std::filesystem::path code = dir / (id + ".code");
    std::error_code ec;
    // Waits at most 10 s; the answer files are removed whether or not the code arrived.
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 10000;) {
        if (std::filesystem::exists(code, ec)) break;
        Sleep(5);
    }
    std::filesystem::remove(code, ec);
    std::filesystem::remove(dir / (id + ".out"), ec);
}

// Each pass re-reads the whole .out file and appends only the bytes past consumed to pending.
// Lines come back as in the POSIX version, with an empty string on timeout or when nothing was
// started. It sleeps 5 ms when nothing new arrived.
std::string HostProcess::read_line(int timeout_ms) {
    std::filesystem::path out = broker_folder() / (id + ".out");
    for (ULONGLONG start = GetTickCount64();;) {
        if (size_t nl = pending.find('\n'); nl != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return line;
        }
        if (!started || GetTickCount64() - start >= ULONGLONG(timeout_ms)) return {};
        std::string all = slurp(out);
        if (all.size() > consumed) {
            pending += all.substr(consumed);
            consumed = all.size();
        } else {
            Sleep(5);
        }
    }
}

// A name that fills the buffer may be cut short, so the buffer doubles (260, 520, 1040…) until the
// length fits below its size.
std::filesystem::path program_path() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (n == 0) return {};
        if (n < name.size()) return std::filesystem::path(name.substr(0, n));
        name.resize(name.size() * 2);
    }
}

// Stops the C runtime from turning \n into \r\n on stdout and stderr.
void binary_stdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
    // the target as written: a relative one must keep its Windows separators
    std::wstring to = target.wstring();
    for (wchar_t& c : to)
        if (c == L'/') c = L'\\';
    // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets the call work without administrator rights
    // where the system allows that.
    DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // A reported success counts only if the link then exists.
    if (CreateSymbolicLinkW(link.c_str(), to.c_str(), flags) && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // wine 8 answers success and makes nothing; a link the host makes is one to wine as well
    if (!host_tools_available()) return false;
    // A target with a drive becomes a host path. A relative target is passed as written, with
    // slashes flipped, so it stays relative to the link's folder.
    std::string host_target = target.has_root_name() ? host_path(target) : utf8(target);
    for (char& c : host_target)
        if (c == '\\') c = '/';
    std::string quoted = "'";
    for (char c : host_target) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // The target is quoted by hand with the same rule as host_quote, since host_quote would turn
    // it into an absolute host path.
    return run_host("ln -s " + quoted + "' " + host_quote(link)).code == 0;
}

// Probes by creating a link to a missing target in a fresh folder. GetFileAttributesW reports the
// link itself without following it, so made is true when the link exists. Both the link and the
// folder are removed afterwards.
bool system_makes_links() {
    std::filesystem::path dir = make_temp_folder("links");
    if (dir.empty()) return false;
    std::filesystem::path link = dir / "link";
    bool made = CreateSymbolicLinkW(link.c_str(), L"missing", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileW(link.c_str());
    RemoveDirectoryW(dir.c_str());
    return made;
}

void set_write_time(const std::filesystem::path& file, std::filesystem::file_time_type when) {
    using namespace std::chrono;
    // The time as nanoseconds since 1970 on the system clock.
    const auto since_1970 = time_point_cast<nanoseconds>(file_clock::to_sys(when)).time_since_epoch().count();
    // FILETIME counts 100 ns ticks from 1601, and 116444736000000000 is the number of ticks from
    // 1601 to 1970. So one second after 1970 gives 10000000 plus that offset.
    const unsigned long long ticks = static_cast<unsigned long long>(since_1970 / 100 + 116444736000000000LL);
    FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well; only the last-write time is
    // changed.
    HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool set = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &time);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_TRUE(set) << "cannot set the time of " << utf8(file);
}

// Returns the 8.3 name of the last component, or an empty string when it equals the long name,
// when the call fails, or when the result would not fit in MAX_PATH.
std::string short_name(const std::filesystem::path& path) {
    wchar_t out[MAX_PATH];
    DWORD n = GetShortPathNameW(path.c_str(), out, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string name = utf8(std::filesystem::path(std::wstring(out, n)).filename());
    return name == utf8(path.filename()) ? "" : name;
}

}  // namespace test_support
