// kiln's JSON reader on the documents named on the command line: the best of a few reads each.
// tools/bench/json_speed.py makes the documents and puts the times beside Python's json.loads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "kiln/json.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_json <repeats> <file.json>...\n");
        return 2;
    }
    const int repeats = std::max(1, std::atoi(argv[1]));
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        double best = 1e30;
        for (int r = 0; r < repeats; ++r) {
            kiln::Json value;
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            if (!kiln::json_parse(text, value, error)) {
                std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
                return 1;
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%s %.6f\n", argv[i], best);
    }
    return 0;
}
