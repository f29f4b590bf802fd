#pragma once
// Small helpers for tests that check our readers against files made by real tools.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <iostream>

#include "test_support.h"

namespace peer {

// The tools run on the build machine (see test_support.h), also when the tests run under wine.
inline bool have(const std::string& tool) { return test_support::have_host_tool(tool); }

// Runs a shell command on the host; what it prints goes to the test's log.
inline int run(const std::string& command) {
    test_support::RunResult r = test_support::run_host(command);
    std::cerr << r.out;
    return r.code;
}

// The host's spelling of a path, quoted for a shell command.
inline std::string arg(const std::string& path) { return test_support::host_quote(test_support::path_from_utf8(path)); }

// A fresh folder for one test, removed when the object goes away.
using TempDir = test_support::TempFolder;

inline std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void spit(const std::string& path, const std::string& text) {
    spit(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace peer
