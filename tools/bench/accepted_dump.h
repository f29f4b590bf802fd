#pragma once
// The known-dump table of a benchmark, in place of core/known_dumps.cpp: the supported dump is
// the one the benchmark is given, so a generated cartridge passes the dump check without a build
// that knows its digest. Include it in exactly one file of a program that does not link
// kiln_known_dumps.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiln/dump.h"

namespace bench {
namespace {

char g_accepted[41] = "0000000000000000000000000000000000000000";

}  // namespace

// Makes the file at path the supported dump; false when it cannot be read.
bool accept_dump(const std::string& path) {
    const std::string sha1 = kiln::sha1_file(path, [](double) {});
    if (sha1.size() != 40) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::memcpy(g_accepted, sha1.data(), 40);
    return true;
}

}  // namespace bench

namespace kiln {
namespace {

const KnownDump kBenchDumps[] = {
    {bench::g_accepted, "retail", true},
    {"ffffffffffffffffffffffffffffffffffffffff", "fan-translation", false},
};

}  // namespace

const KnownDump* find_dump(const std::string& sha1) {
    for (const KnownDump& row : kBenchDumps)
        if (sha1.size() == 40 && std::memcmp(sha1.data(), row.sha1, 40) == 0) return &row;
    return nullptr;
}

const KnownDump* supported_dump() { return &kBenchDumps[0]; }

}  // namespace kiln
