// bench_hash FILE: sha1_file (the dump check's hashing) and sha256_file; prints seconds.
#include <chrono>
#include <cstdio>

#include "kiln/dump.h"
#include "kiln/hash.h"

int main(int argc, char** argv) {
    // Exactly one argument; anything else prints usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_hash FILE\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    // The progress callback is ignored; an empty digest counts as a failed read and exits with 1
    // before SHA-256 runs.
    std::string d1 = kiln::sha1_file(argv[1], [](double) {});
    if (d1.empty()) return 1;
    auto t1 = clock::now();
    // Timed from t1, so this figure leaves out the SHA-1 pass.
    std::string d2 = kiln::sha256_file(argv[1]);
    auto t2 = clock::now();
    std::printf("sha1 %s %.3f\nsha256 %s %.3f\n", d1.c_str(), std::chrono::duration<double>(t1 - t0).count(),
                d2.c_str(), std::chrono::duration<double>(t2 - t1).count());
    return 0;
}
