// Windows: a pseudo console around cmd.exe. What the console shows comes back from it as UTF-8
// with cursor and colour sequences in between; those are taken out.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006  // the pseudo console's declarations
#endif
#include <windows.h>

#include <filesystem>
#include <thread>

#include "test_support.h"

namespace test_support {
namespace {

constexpr const wchar_t* kEnd = L"[end of console]";

std::wstring wide(const std::string& text) { return path_from_utf8(text).wstring(); }

// Escape sequences out (CSI ... final byte, OSC ... BEL or ST, two-character ones), and CR.
std::string plain(const std::string& screen) {
    std::string out;
    for (size_t i = 0; i < screen.size(); ++i) {
        char c = screen[i];
        if (c == '\x1b' && i + 1 < screen.size()) {
            char kind = screen[++i];
            if (kind == '[') {
                while (i + 1 < screen.size() && !(screen[i + 1] >= 0x40 && screen[i + 1] <= 0x7e)) ++i;
                ++i;
            } else if (kind == ']') {
                while (i + 1 < screen.size() && screen[i + 1] != '\x07' && screen[i + 1] != '\x1b') ++i;
                ++i;
                if (i < screen.size() && screen[i] == '\x1b') ++i;  // ST is ESC backslash
            }
            continue;
        }
        if (c != '\r' && c != '\0') out += c;
    }
    return out;
}

}  // namespace

RunResult run_in_console(const std::vector<std::string>& argv, const std::string& cwd) {
    RunResult r;
    // "" is start's window title; the echo after the program shows that all it wrote is on screen
    std::wstring line = L"cmd.exe /c start \"\" /wait";
    for (const std::string& arg : argv) line += L" \"" + wide(arg) + L"\"";
    line += L" & echo " + std::wstring(kEnd) + L">CONOUT$";
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, nullptr, 0)) return r;
    if (!CreatePipe(&out_read, &out_write, nullptr, 0)) {
        CloseHandle(in_read);
        CloseHandle(in_write);
        return r;
    }
    HPCON console = nullptr;
    // wide enough that no line of a verb wraps
    HRESULT made = CreatePseudoConsole(COORD{400, 50}, in_read, out_write, 0, &console);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (FAILED(made)) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        r.out = "no pseudo console";
        return r;
    }
    // wine's pseudo console drops what it has not shown yet when it is closed: the reading goes
    // on until the end mark is on screen
    std::string screen;
    HANDLE marked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            screen.append(buffer, n);
            if (plain(screen).find("[end of console]") != std::string::npos) SetEvent(marked);
        }
        SetEvent(marked);
    });

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool ready = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                 UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                           nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    // no standard handles of this process: the programs inside use the console's own
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.lpAttributeList = attributes;
    PROCESS_INFORMATION pi{};
    std::wstring dir = wide(cwd);
    bool started = ready && CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                                           nullptr, cwd.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        r.code = int(code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    if (ready) DeleteProcThreadAttributeList(attributes);
    if (started) WaitForSingleObject(marked, 120000);
    ClosePseudoConsole(console);
    reader.join();
    CloseHandle(marked);
    CloseHandle(in_write);
    CloseHandle(out_read);
    r.out = plain(screen);
    size_t end = r.out.find("[end of console]");
    if (end != std::string::npos) r.out.resize(end);
    return r;
}

}  // namespace test_support
