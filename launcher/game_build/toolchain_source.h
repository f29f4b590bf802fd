#pragma once
// Where the compiler archive comes from: the `url` of sdk/toolchain.txt read as an address on
// the network, an absolute file:// address of this computer, or a file: address relative to
// the installation folder, which follows the installation wherever it is copied or moved.
// Both kinds of local file are copied by the launcher, never downloaded.
#include <cstdint>
#include <cstdio>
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

// The installation's archive, open for its copy: looked at before a byte is read.
struct LocalArchive {
    enum Kind { Open, Missing, NotAFile, TooLarge, Failed } kind = Missing;
    FILE* file = nullptr;  // Open: closed by copy_archive or close_archive
    uint64_t size = 0;     // Open, TooLarge: its length
};

// Opens the archive at path when it is a regular file (a pipe or a device is never waited on)
// of at most limit bytes (0: any length).
LocalArchive open_archive(const std::string& path, uint64_t limit);
void close_archive(LocalArchive& archive);

// Copies an open archive to to in pieces, no further than limit bytes (0: its length when it
// was opened), telling progress the bytes copied so far and asking stop between pieces; the
// archive is closed. Returns 0, kStopped (to removed), kTooLarge when the source held more
// (to removed), or -1 with the reason in output (a partial to removed).
constexpr int kTooLarge = -4;
int copy_archive(LocalArchive& archive, const std::string& to, uint64_t limit,
                 const std::function<void(uint64_t)>& progress, const std::function<bool()>& stop,
                 std::string& output);

}  // namespace launcher
