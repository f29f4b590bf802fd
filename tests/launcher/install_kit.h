#pragma once
// Files for the tests that build installations: small file helpers and a compiler archive.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "process.h"
#include "host_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

inline const std::string kDriver = "bin/x86_64-w64-mingw32-clang++.exe";

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void put(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

inline std::string sha256sum(const fs::path& path) {
    std::string out = test_support::run_host("sha256sum " + test_support::host_quote(path)).out;
    return out.size() >= 64 ? out.substr(0, 64) : out;
}

inline fs::path make_temp(const char* tag) {
    return test_support::make_temp_folder(tag);
}

// The compiler archive: a top folder "tc" with the driver first, x86-64 target files that stay
// (one large and incompressible, so a cut archive breaks inside it) and one ARM target file that
// the unpacking leaves out.
struct Archive {
    fs::path dir = make_temp("zip");
    fs::path zip = dir / "llvm.zip";
    std::string sha;
    uint64_t size = 0;

    Archive() {
        fs::path tree = dir / "tree";
        put(tree / "tc" / kDriver, "#!/bin/sh\necho driver\n", true);
        put(tree / "tc/x86_64-w64-mingw32/lib/libkeep.a", "keep");
        std::string noise(64 * 1024, 0);
        uint32_t x = 12345;
        for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
        put(tree / "tc/x86_64-w64-mingw32/lib/libbig.a", noise);
        put(tree / "tc/armv7-w64-mingw32/lib/libarm.a", "arm");
        test_support::RunResult r = test_support::run_host(
            "cd " + test_support::host_quote(tree) + " && zip -q " + test_support::host_quote(zip) + " tc/" + kDriver +
            " tc/x86_64-w64-mingw32/lib/libkeep.a tc/x86_64-w64-mingw32/lib/libbig.a tc/armv7-w64-mingw32/lib/libarm.a");
        EXPECT_EQ(r.code, 0) << r.out;
        sha = sha256sum(zip);
        size = fs::file_size(zip);
    }
    ~Archive() { fs::remove_all(dir); }
};

// While it lives, the programs the test starts find DLLs only beside themselves and in the
// system folders, as on a player's machine: under wine the search path also holds SDL3.dll
// (tools/wine_env.sh). Nothing changes elsewhere.
struct PlayersDllPath {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
#ifdef _WIN32
    PlayersDllPath() { test_support::set_env("PATH", "C:\\windows\\system32;C:\\windows"); }
    ~PlayersDllPath() { test_support::set_env("PATH", saved); }
#else
    PlayersDllPath() {}
    ~PlayersDllPath() {}
#endif
};
