#pragma once
// Where the compiler archive comes from: the `url` of sdk/toolchain.txt read as an address on
// the network, an absolute file:// address, or a file: address relative to the installation
// folder, which follows the installation wherever it is copied or moved.
#include <cstdint>
#include <functional>
#include <string>

namespace launcher {

struct ToolchainSource {
    enum Kind { Remote, LocalFile, InInstallation, Refused } kind = Remote;
    std::string path;  // LocalFile, InInstallation: the file, as a UTF-8 path
};

// base: the installation folder, ending in a separator. A relative address that is empty,
// absolute, names a drive or climbs with ".." is Refused: it stays inside the installation.
ToolchainSource toolchain_source(const std::string& url, const std::string& base);

// Copies the file at from to to in pieces, telling progress the bytes copied so far and
// asking stop between pieces. Returns 0, kStopped (to removed), or -1 with the reason in
// output (a partial to removed).
int copy_archive(const std::string& from, const std::string& to, const std::function<void(uint64_t)>& progress,
                 const std::function<bool()>& stop, std::string& output);

}  // namespace launcher
