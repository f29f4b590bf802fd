#pragma once
// The installation folder: everything the launcher keeps lives under it.
#include <string>

namespace launcher {

struct Paths {
    std::string base;  // ends in a path separator; "./" when the platform names no folder
};

const Paths& paths();

}  // namespace launcher
