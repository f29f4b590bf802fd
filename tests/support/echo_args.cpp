// A child for the support tests: prints each argument on its own line between [ and ], one line
// on standard error, and exits with the code given by the environment variable ECHO_ARGS_CODE.
// With the single argument --cwd it prints its working folder instead; with --append FILE N TEXT
// it appends N lines "TEXT <i>" to FILE, one at a time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "test_support.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = test_support::arguments(argc, argv);
    if (args.size() == 1 && args[0] == "--cwd") {
        std::printf("%s\n", test_support::utf8(std::filesystem::current_path()).c_str());
        return 0;
    }
    if (args.size() == 4 && args[0] == "--append") {
        for (int i = 0; i < std::atoi(args[2].c_str()); ++i)
            if (!test_support::append_whole(test_support::path_from_utf8(args[1]), args[3] + " " + std::to_string(i) + "\n"))
                return 1;
        return 0;
    }
    for (const std::string& a : args) std::printf("[%s]\n", a.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "err\n");
    const char* code = std::getenv("ECHO_ARGS_CODE");
    return code ? std::atoi(code) : 0;
}
