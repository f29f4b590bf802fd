// A stand-in for the game (tkvp.exe) or the launcher, copied into an installation by the tests;
// a program of the platform, so the same tests drive it on Linux and under wine. What it does
// is read from files in its working folder:
//   every start appends "ARGS|FOLDER\n" to check-args.txt (the arguments joined by spaces);
//   while hold exists, it waits (two minutes at most);
//   when next.ini exists, it waits 300 ms and copies it over tkvp.ini, as the game may change
//   the settings;
//   when report.txt exists, it prints it (the game's answer to --check-mods);
//   when exit-code.txt exists, it ends with the number in it (else with 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);  // the report's bytes as they are, no CRLF
#endif
    std::vector<std::string> args = test_support::arguments(argc, argv);
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    {
        std::ofstream record("check-args.txt", std::ios::binary | std::ios::app);
        record << line << "|" << test_support::utf8(fs::current_path()) << "\n";
    }
    std::error_code ec;
    for (int i = 0; i < 6000 && fs::exists("hold", ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fs::exists("next.ini", ec)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string ini = slurp("next.ini");
        std::ofstream("tkvp.ini", std::ios::binary | std::ios::trunc) << ini;
    }
    if (fs::exists("report.txt", ec)) {
        std::string report = slurp("report.txt");
        std::fwrite(report.data(), 1, report.size(), stdout);
    }
    std::fflush(stdout);
    return fs::exists("exit-code.txt", ec) ? std::atoi(slurp("exit-code.txt").c_str()) : 0;
}
