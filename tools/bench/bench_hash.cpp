// bench_hash FILE: SHA-1 fed in 8 MiB steps from a mapping, and sha256_file; prints seconds.
#include <chrono>
#include <cstdio>

#include "kiln/files.h"
#include "kiln/hash.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_hash FILE\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    uint64_t size = 0;
    const uint8_t* data = kiln::map_file(argv[1], size);
    if (!data) return 1;
    kiln::Sha1 sha1;
    for (uint64_t off = 0; off < size; off += 8u << 20) sha1.update(data + off, std::min<uint64_t>(8u << 20, size - off));
    std::string d1 = sha1.hex();
    kiln::unmap_file(data, size);
    auto t1 = clock::now();
    std::string d2 = kiln::sha256_file(argv[1]);
    auto t2 = clock::now();
    std::printf("sha1 %s %.3f\nsha256 %s %.3f\n", d1.c_str(), std::chrono::duration<double>(t1 - t0).count(),
                d2.c_str(), std::chrono::duration<double>(t2 - t1).count());
    return 0;
}
