#pragma once
// Checking a player's cartridge dump and packing the game's data into tkvp.pak.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiln {

// One row of the known-dump table (known_dumps.cpp, digests set by the build).
struct KnownDump {
    const char* sha1;   // 40 lower-case hex characters, the digest of a whole .nds file
    const char* label;  // short name, shown in the log and in one message
    bool supported;     // whether the game can be built from this dump
};

// The row whose digest equals sha1 exactly, or null.
const KnownDump* find_dump(const std::string& sha1);
// The supported row; never null.
const KnownDump* supported_dump();

// Lower-case hex SHA-1 of a file's contents, or "" when it cannot be read (missing or empty)
// or shrinks or grows while it is hashed.
// progress receives the hashed fraction after every 8 MiB step.
std::string sha1_file(const std::string& path, const std::function<void(double)>& progress);

// "" for the supported dump's digest, else a message for the player in the current language.
std::string dump_problem(const std::string& sha1);

// Checks the dump and writes the package at pak through pak + ".tmp". On failure error holds a
// message for the player and an existing package is left as it was. progress runs on the
// caller's thread with fractions from 0 to 1 (hashing up to 0.5, writing from 0.5).
// The dump is opened once; the package is written from a second reading of it that must hash to
// the accepted digest, so a dump that changes after its check gives "… changed while it was read."
bool pak_create(const std::string& dump, const std::string& pak, std::string& error,
                const std::function<void(double)>& progress);

// Package layout: the stored byte ranges of a dump, in rom_offset order.
struct PakRange {
    uint64_t rom_offset = 0;
    uint64_t length = 0;
    uint64_t file_offset = 0;  // where the bytes lie in the package
};

// The ranges a package stores for a dump image: header area, both processors' code, the file
// and overlay tables, icon and title, and every allocation-table entry, clamped to the image and
// merged across gaps of up to 4096 bytes; file_offset laid out as in the package.
std::vector<PakRange> pak_ranges(const uint8_t* dump, uint64_t size);

// Size of a package's header area for n ranges: 56 + 24 n rounded up to a multiple of 4096.
uint64_t pak_header_size(uint64_t n);

}  // namespace kiln
