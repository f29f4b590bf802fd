// bench_mod_folder [FILES] [ROUNDS]: opening a folder mod of FILES small files (default 3000, in
// folders of 100) under a folder with an accented and a Japanese name, ROUNDS times (default 5);
// prints the seconds of the fastest and the slowest opening. The folder is removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kiln/files.h"
#include "kiln/mod_package.h"

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / kiln::fs_path("vk3-bench-mod ção 日本");
    std::error_code ec;
    fs::remove_all(root, ec);
    for (int i = 0; i < files; ++i) {
        fs::path folder = root / ("part" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        std::FILE* f = kiln::open_file(folder / ("file" + std::to_string(i) + ".bin"), "wb");
        if (!f) return 1;
        std::fputs("data", f);
        std::fclose(f);
    }
    double fastest = 1e9, slowest = 0;
    size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        kiln::ModPackage mod;
        std::string error;
        if (!mod.open(kiln::utf8_string(root), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, s);
        slowest = std::max(slowest, s);
        listed = mod.entries.size();
    }
    fs::remove_all(root, ec);
    std::printf("files %zu fastest %.3f s slowest %.3f s\n", listed, fastest, slowest);
    return listed == size_t(files) ? 0 : 1;
}
