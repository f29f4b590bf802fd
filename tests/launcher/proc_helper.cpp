// A child for the process-runner tests.
//   echo ARGS...     prints each argument between [ and ] on its own line
//   flood N          writes N bytes to standard output and N to standard error, interleaved
//   exit CODE        ends with that exit code
//   sleep MS         sleeps, then prints "slept"
//   stdin            prints how many bytes standard input delivered
//   cwd              prints the working folder
//   hold FILE [MARK] runs while FILE exists (two minutes at most), then prints "released"; with
//                    MARK, first writes its process id there, so that a test knows it runs
//   leave FILE       starts "hold FILE" with this standard output, prints "left" and ends
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <spawn.h>
extern char** environ;
#endif
#include <unistd.h>

namespace {

// A copy of this program in "hold FILE" mode that shares its standard output and outlives it.
bool start_holder(const char* self, const char* file) {
#if defined(_WIN32)
    std::string line = std::string("\"") + self + "\" hold \"" + file + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
#else
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("hold"), const_cast<char*>(file), nullptr};
    return posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // the tests compare bytes: no CRLF
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) return 100;
    std::string mode = argv[1];
    if (mode == "echo") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "flood" && argc == 3) {
        long n = std::atol(argv[2]);
        std::string out(1000, 'o'), err(1000, 'e');
        for (long done = 0; done < n; done += 1000) {
            size_t len = size_t(n - done < 1000 ? n - done : 1000);
            std::fwrite(out.data(), 1, len, stdout);
            std::fflush(stdout);
            std::fwrite(err.data(), 1, len, stderr);
        }
        return 0;
    }
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
        std::printf("slept\n");
        return 0;
    }
    if (mode == "hold" && (argc == 3 || argc == 4)) {
        if (argc == 4) {
            // whole or not at all
            std::string mark = argv[3];
            std::ofstream(mark + ".tmp") << getpid();
            std::filesystem::rename(mark + ".tmp", mark);
        }
        for (int i = 0; i < 6000 && std::filesystem::exists(argv[2]); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::printf("released\n");
        return 0;
    }
    if (mode == "leave" && argc == 3) {
        if (!start_holder(argv[0], argv[2])) return 101;
        std::printf("left\n");
        return 0;
    }
    if (mode == "cwd") {
        std::printf("%s\n", std::filesystem::current_path().string().c_str());
        return 0;
    }
    if (mode == "stdin") {
        char buffer[256];
        size_t total = 0, n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) total += n;
        std::printf("%zu\n", total);
        return 0;
    }
    return 100;
}
