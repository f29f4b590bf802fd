#pragma once
// What the SDK asks for and what is still missing before the game can be played.
#include <string>

#include "paths.h"

namespace launcher {

// The compiler that sdk/toolchain.txt names.
struct Toolchain {
    std::string dir;  // top folder under toolchain/
    std::string cxx;  // the compiler driver
};

// The calls without a Paths argument work on paths(); the others on the given installation.
std::string sdk_version();
std::string sdk_version(const Paths& at);
Toolchain toolchain_spec();
Toolchain toolchain_spec(const Paths& at);
std::string build_stamp();
std::string build_stamp(const Paths& at);

// 0 no SDK, 1 the dump is needed, 2 the game must be compiled, 3 ready.
int readiness();
int readiness(const Paths& at);

// tkvp.pak is there but does not open as a game-data package (cut short, or its tables changed):
// dropping the dump again makes it anew.
bool pak_damaged();

// A size for people: whole MB from 1 MiB on, whole KB below.
std::string format_bytes(uint64_t bytes);

}  // namespace launcher
