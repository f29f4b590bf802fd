/*
 * Accepts the dump first, then times one kiln::pak_create call from the dump path to the pak path.
 * Memory figures come from the Linux process status file and print as -1 when that file or key is
 * missing. The progress callback keeps the last fraction and clears a flag the first time a
 * fraction is lower than the one before.
 */
#pragma once
// Times kiln::pak_create on one dump, taken as the supported one (accepted_dump.h); prints
// seconds and memory use. The body of pak_create_bench and pak_create_plain_bench.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "accepted_dump.h"
#include "kiln/dump.h"

namespace {

// Takes the first line that starts with key and parses the number after its colon: "VmHWM:   51234
// kB" gives 51234, as stol skips the spaces and stops at " kB"; -1 when no line matches.
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

}  // namespace

inline int pak_create_run(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DUMP PAK\n", argv[0]);
        return 2;
    }
    // Must come first, so the dump check inside pak_create accepts this dump.
    if (!bench::accept_dump(argv[1])) return 1;
    double last = 0;
    bool monotonic = true;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    bool ok = kiln::pak_create(argv[1], argv[2], error, [&](double f) {
        // One lower fraction clears the flag for good.
        monotonic = monotonic && f >= last;
        last = f;
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "pak_create failed: %s\n", error.c_str());
        return 1;
    }
    // progress_end is the last fraction the callback reported.
    std::printf("seconds %.3f\npeak_rss_kib %ld\nanon_rss_kib %ld\nprogress_end %.3f monotonic %d\n", seconds,
                status_kib("VmHWM:"), status_kib("RssAnon:"), last, int(monotonic));
    return 0;
}
