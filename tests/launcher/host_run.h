#pragma once
// Host tools (python3, zip, sha1sum) for the launcher tests: their data is made on the host, so
// a Windows build under wine gets it through the host tools as well. Path arguments are passed
// as test_support::host_path(...).
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

inline std::string host_word(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs argv on the host in `cwd` (when not empty) and waits for it.
inline test_support::RunResult host_run(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {}) {
    std::string command = cwd.empty() ? "" : "cd " + test_support::host_quote(cwd) + " && ";
    for (size_t i = 0; i < argv.size(); ++i) command += (i ? " " : "") + host_word(argv[i]);
    return test_support::run_host(command);
}

inline std::string hp(const std::filesystem::path& path) { return test_support::host_path(path); }
